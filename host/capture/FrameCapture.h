#pragma once
// The desktop capture: the frame read back through a function the app gives (the renderer's
// read-back, drawing the frame first when the run had not drawn it), and PNG encoding on the
// capture worker with our libdeflate writer.
//
// Thread: the frame thread; the encoding itself runs on the worker.

#include <functional>
#include <memory>

#include "engine/PngWriter.h"
#include "host/capture/MediaWorker.h"
#include "platform/Capture.h"

namespace tvar::host {

class FrameCapture final : public ICapture {
 public:
  // readBack returns the frame of this frame, or null (having logged why).
  using ReadBack = std::function<std::shared_ptr<Texture>()>;
  FrameCapture(MediaWorker& worker, ReadBack readBack, PngWriteOptions png = {})
      : worker_(worker), readBack_(std::move(readBack)), png_(png) {}

  std::shared_ptr<Texture> CaptureScreenshotAsTexture() override;
  PngBytes EncodeToPNG(std::shared_ptr<const Texture> texture) override;

  int Captures() const { return captures_; }

 private:
  MediaWorker& worker_;
  ReadBack readBack_;
  PngWriteOptions png_;
  int captures_ = 0;
};

}  // namespace tvar::host
