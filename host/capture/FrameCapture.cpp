#include "host/capture/FrameCapture.h"

#include <future>

#include "engine/Log.h"

namespace tvar::host {

std::shared_ptr<Texture> FrameCapture::CaptureScreenshotAsTexture() {
  ++captures_;
  std::shared_ptr<Texture> frame = readBack_ ? readBack_() : nullptr;
  if (!readBack_) Log::Error("capture: this run has no frame to read back");
  if (frame) frame->name = "screenshot";
  return frame;
}

PngBytes FrameCapture::EncodeToPNG(std::shared_ptr<const Texture> texture) {
  auto promise = std::make_shared<std::promise<std::vector<std::uint8_t>>>();
  PngBytes bytes = promise->get_future().share();
  if (!texture) {
    Log::Error("capture: no picture to encode");
    promise->set_value({});
    return bytes;
  }
  worker_.Post([this, promise, texture = std::move(texture), png = png_] {
    PngEncoded e = WritePng(*texture, png);
    if (!e.ok()) worker_.Note(LogKind::Error, "capture: PNG encoding failed: " + e.error);
    promise->set_value(std::move(e.bytes));
  });
  return bytes;
}

}  // namespace tvar::host
