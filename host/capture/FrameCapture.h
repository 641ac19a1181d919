#pragma once
// The desktop capture: the frame read back through a function the app gives (the renderer's
// read-back, drawing the frame first when the run had not drawn it), and PNG encoding and the
// copy scaled to the size it is shown at on the capture worker, with our libdeflate writer and
// a box filter.
//
// The spare frame (SpareFrame.h): while a photo may come, a buffer of the frame's size is kept
// ready, mapped and written once on the worker, and the capture reads into it, so that the
// buffer's first touch is not in the capture frame. A photo's buffer becomes the spare again
// once the photo is let go of (when the next one replaces it), so the photo after the first
// needs no new buffer, and the frame thread does not unmap the one it replaced.
//
// The PNG of a capture is made once: the capture keeps the bytes of the picture it encoded
// last (until it encodes another; the picture itself is not kept alive by them), and a second
// EncodeToPNG of the same living picture (the share sheet's "Image.png" after the gallery's
// save) is given the same bytes instead of encoding the frame again.
//
// The encoding runs below the frame thread (RunBelowFrameThread, engine/Processors.h), the copy
// for the screen, which the flash's peak waits for, at the worker's own priority.
//
// The copy for the screen can be uploaded to the GPU ahead of the frame that shows it
// (SetUploadAhead).
//
// Thread: the frame thread; the encoding and the spare's making run on the worker.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/PngWriter.h"
#include "host/capture/MediaWorker.h"
#include "host/capture/SpareFrame.h"
#include "platform/Capture.h"

namespace tvar::host {

class FrameCapture final : public ICapture {
 public:
  // readBack reads the frame of this frame into `frame`, sizing it to the frame (a buffer
  // already of that size is read into where it is), or returns false (having logged why).
  using ReadBack = std::function<bool(Texture& frame)>;
  FrameCapture(MediaWorker& worker, ReadBack readBack, PngWriteOptions png = {})
      : worker_(worker), readBack_(std::move(readBack)), png_(png), spare_(worker) {}
  FrameCapture(const FrameCapture&) = delete;
  FrameCapture& operator=(const FrameCapture&) = delete;

  std::shared_ptr<Texture> CaptureScreenshotAsTexture() override;
  // The same picture (same texture, same version) encoded before and still alive gives the
  // bytes of that encoding, unless it failed (then it is encoded again).
  PngBytes EncodeToPNG(std::shared_ptr<const Texture> texture) override;
  // A box filter on the worker (engine/ImageScale.h).
  ShownPicture ScaleForShow(std::shared_ptr<Texture> texture, int width, int height) override;

  // Keeps a spare frame buffer of `bytes` (width x height x 4 of the frame to come) ready for
  // the next capture, made on the worker when there is none; 0 gives a kept one back to the
  // system. Cheap: call it every frame with what is wanted then (the app does, while a photo
  // can be taken). A spare of another size is dropped.
  void KeepSpare(std::size_t bytes) { spare_.Keep(bytes); }
  // Whether a spare of `bytes` is ready now (for tests).
  bool SpareReady(std::size_t bytes) const { return spare_.Ready(bytes); }
  // The ready spare, taken for another read-back of the frame (a saved frame); null when none.
  // The next KeepSpare makes the capture another one.
  std::shared_ptr<Texture> TakeSpare() { return spare_.Take(); }

  // Uploads a texture to the GPU now (the renderer's PrepareTextures).
  using UploadAhead = std::function<void(const Texture&)>;
  // Given one, each copy made for the screen (ScaleForShow) is uploaded in a frame after the
  // worker made it (UploadReady), during the flash, instead of in the frame that first shows
  // it, which also shows the share panel for the first time. Not while the photo is being
  // encoded or a spare's pages touched: beside those the upload of a 600 x 1300 copy took 4 to
  // 8 ms instead of 2.5. A copy not uploaded by the time the panel shows it is uploaded by
  // that frame, as without this.
  void SetUploadAhead(UploadAhead upload) { uploadAhead_ = std::move(upload); }
  // Once a frame on the frame thread (the app's event hook): uploads the copies made since the
  // last call. Never waits for the worker.
  void UploadReady();

  int Captures() const { return captures_; }
  // PNG encodings started (a picture whose bytes were kept is not encoded again).
  int Encodings() const { return encodings_; }
  // Of those, the ones read into a spare.
  int CapturesIntoSpare() const { return capturesIntoSpare_; }

 private:
  MediaWorker& worker_;
  ReadBack readBack_;
  PngWriteOptions png_;
  int captures_ = 0;
  int capturesIntoSpare_ = 0;
  int encodings_ = 0;
  std::atomic<int> encodesPending_{0};  // posted and not finished
  // The picture encoded last and its bytes. Weak: the memo never keeps a photo alive, and a
  // new picture made at a freed one's address does not match.
  struct LastPng {
    std::weak_ptr<const Texture> texture;
    std::uint64_t version = 0;
    PngBytes bytes;
  };
  LastPng lastPng_;
  UploadAhead uploadAhead_;
  std::vector<ShownPicture> toUpload_;  // copies asked for and not yet uploaded
  SpareFrame spare_;                    // taken by the next capture
};

}  // namespace tvar::host
