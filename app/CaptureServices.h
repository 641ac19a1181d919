#pragma once
// The capture, gallery, share sheet, local clock and audio services of a desktop run, wired
// into the engine: one worker thread that encodes and writes, the gallery under --gallery DIR
// (else the user's pictures folder), the share folder --share-dir DIR (else the user's cache)
// with the optional --share-command, the system's local clock, and a silent audio output that
// the window replaces with SDL2's. The worker's log lines are written on the frame thread by an
// engine event hook; another keeps the capture's spare frame buffer ready while a photo can be
// taken and uploads the copies made for the screen once they are ready (FrameCapture.h).
//
// Destroy it after the engine (it holds the engine only to set the services up): the worker
// then finishes the photos still being written.

#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "engine/Engine.h"
#include "host/capture/FrameCapture.h"

namespace tvar::host {
class FolderGallery;
class FolderShareSheet;
class MediaWorker;
class SilentAudioOutput;
class SdlAudioOutput;
class SystemLocalClock;
}  // namespace tvar::host

namespace tvar::app {

class CaptureServices {
 public:
  CaptureServices(Engine& engine, const Options& options, host::FrameCapture::ReadBack readBack);
  ~CaptureServices();
  CaptureServices(const CaptureServices&) = delete;
  CaptureServices& operator=(const CaptureServices&) = delete;

  // Sounds through SDL2's audio from now on (the window is open).
  void UseWindowAudio();

  host::MediaWorker& Worker() { return *worker_; }
  host::FrameCapture& Capture() { return *capture_; }
  host::FolderGallery& Gallery() { return *gallery_; }
  host::FolderShareSheet& ShareSheet() { return *share_; }
  // Plays recorded while no sound device was used (headless).
  host::SilentAudioOutput& SilentAudio() { return *silent_; }

 private:
  void KeepSpareFrame();

  Engine& engine_;
  std::unique_ptr<host::MediaWorker> worker_;
  std::unique_ptr<host::FrameCapture> capture_;
  std::unique_ptr<host::FolderGallery> gallery_;
  std::unique_ptr<host::FolderShareSheet> share_;
  std::unique_ptr<host::SystemLocalClock> clock_;
  std::unique_ptr<host::SilentAudioOutput> silent_;
  std::unique_ptr<host::SdlAudioOutput> sdl_;
};

}  // namespace tvar::app
