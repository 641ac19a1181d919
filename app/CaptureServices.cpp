#include "app/CaptureServices.h"

#include <csignal>

#include "host/capture/FolderGallery.h"
#include "host/capture/FolderShareSheet.h"
#include "host/capture/MediaWorker.h"
#include "host/capture/SystemLocalClock.h"
#include "host/capture/UserFolders.h"
#include "host/media/SdlAudioOutput.h"
#include "host/media/SilentAudioOutput.h"
#include "platform/Audio.h"
#include "platform/Capture.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Gallery.h"
#include "platform/Share.h"

namespace tvar::app {

CaptureServices::CaptureServices(Engine& engine, const Options& o,
                                 host::FrameCapture::ReadBack readBack)
    : engine_(engine) {
  // A write over a file-size limit then fails with EFBIG, which the gallery logs, instead of
  // ending the app with SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  worker_ = std::make_unique<host::MediaWorker>();
  capture_ = std::make_unique<host::FrameCapture>(*worker_, std::move(readBack));
  gallery_ = std::make_unique<host::FolderGallery>(
      *worker_, o.gallery.empty() ? host::UserPicturesFolder() : o.gallery);
  share_ = std::make_unique<host::FolderShareSheet>(
      *worker_, o.shareDir.empty() ? host::UserShareFolder() : o.shareDir,
      host::FolderShareSheet::SplitCommand(o.shareCommand), capture_.get());
  clock_ = std::make_unique<host::SystemLocalClock>();
  silent_ = std::make_unique<host::SilentAudioOutput>();
  engine.SetService<ICapture>(capture_.get());
  engine.SetService<IGallery>(gallery_.get());
  engine.SetService<IShareSheet>(share_.get());
  engine.SetService<ILocalClock>(clock_.get());
  engine.SetService<IAudioOutput>(silent_.get());
  engine.AddEventHook([w = worker_.get()] { w->PumpNotes(); });
  engine.AddEventHook([this] {
    KeepSpareFrame();
    capture_->UploadReady();
  });
}

// Photos are taken on the share screen, which shows over the AR scene: while that scene is
// loaded a spare frame buffer is kept ready (its first touch is then not in the capture
// frame), and given back when the scene is left. Between the two, the app holds one
// display-sized buffer more.
void CaptureServices::KeepSpareFrame() {
  std::size_t bytes = 0;
  if (engine_.ActiveSceneName() == "ARDetect")
    if (const auto* display = engine_.Service<IDisplay>())
      bytes = static_cast<std::size_t>(display->Width()) * display->Height() * 4;
  capture_->KeepSpare(bytes);
}

// The engine is gone by now; the worker finishes what was posted, photos included.
CaptureServices::~CaptureServices() {
  worker_->Drain();
  share_.reset();
  gallery_.reset();
  capture_.reset();
  worker_.reset();  // writes the last notes
}

void CaptureServices::UseWindowAudio() {
  sdl_ = std::make_unique<host::SdlAudioOutput>();
  engine_.SetService<IAudioOutput>(sdl_.get());
}

}  // namespace tvar::app
