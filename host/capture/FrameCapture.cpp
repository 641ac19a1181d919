#include "host/capture/FrameCapture.h"

#include <chrono>
#include <future>
#include <utility>

#include "engine/ImageScale.h"
#include "engine/Log.h"
#include "engine/Processors.h"

namespace tvar::host {

std::shared_ptr<Texture> FrameCapture::CaptureScreenshotAsTexture() {
  ++captures_;
  if (!readBack_) {
    Log::Error("capture: this run has no frame to read back");
    return nullptr;
  }
  std::shared_ptr<Texture> frame = spare_.Take();
  if (frame)
    ++capturesIntoSpare_;
  else
    frame = std::make_shared<Texture>();
  if (!readBack_(*frame)) {
    FreeOnWorker(worker_, std::move(frame));
    return nullptr;
  }
  frame->name = "screenshot";
  // When the photo is let go of (the next photo replaces it), its buffer is the next spare.
  return spare_.Lend(std::move(*frame));
}

namespace {
// Whether the bytes are there and hold a file (not a failed encoding's nothing). Never waits.
bool HasFile(const PngBytes& bytes) {
  return bytes.valid() && (bytes.wait_for(std::chrono::seconds(0)) != std::future_status::ready ||
                           !bytes.get().empty());
}
}  // namespace

PngBytes FrameCapture::EncodeToPNG(std::shared_ptr<const Texture> texture) {
  if (texture && lastPng_.texture.lock() == texture && lastPng_.version == texture->version &&
      HasFile(lastPng_.bytes))
    return lastPng_.bytes;
  auto promise = std::make_shared<std::promise<std::vector<std::uint8_t>>>();
  PngBytes bytes = promise->get_future().share();
  if (!texture) {
    Log::Error("capture: no picture to encode");
    promise->set_value({});
    return bytes;
  }
  ++encodings_;
  // The bytes of the picture before are let go on the worker, after the jobs that read them.
  if (lastPng_.bytes.valid()) worker_.Post([old = std::move(lastPng_.bytes)] {});
  lastPng_ = {texture, texture->version, bytes};
  ++encodesPending_;
  worker_.Post([this, promise, texture = std::move(texture), png = png_] {
    struct Finished {
      std::atomic<int>& pending;
      ~Finished() { --pending; }
    } finished{encodesPending_};
    // Below the frame thread, with the writer's threads: the frames drawn meanwhile keep their
    // processors. The copy for the screen, wanted at the flash's peak, stays at the worker's.
    PngEncoded e;
    RunBelowFrameThread([&] { e = WritePng(*texture, png); });
    if (!e.ok()) worker_.Note(LogKind::Error, "capture: PNG encoding failed: " + e.error);
    promise->set_value(std::move(e.bytes));
  });
  return bytes;
}

ShownPicture FrameCapture::ScaleForShow(std::shared_ptr<Texture> texture, int width, int height) {
  auto promise = std::make_shared<std::promise<std::shared_ptr<Texture>>>();
  ShownPicture shown = promise->get_future().share();
  if (!texture || (width >= texture->width && height >= texture->height)) {
    promise->set_value(std::move(texture));
    return shown;
  }
  if (uploadAhead_) toUpload_.push_back(shown);
  worker_.Post([promise, texture = std::move(texture), width, height] {
    std::shared_ptr<Texture> scaled;
    try {
      scaled = std::make_shared<Texture>(ScaleDownBox(*texture, width, height));
    } catch (...) {
      promise->set_value(nullptr);
      throw;  // the worker logs it
    }
    promise->set_value(std::move(scaled));
  });
  return shown;
}

void FrameCapture::UploadReady() {
  if (toUpload_.empty() || encodesPending_.load() > 0 || spare_.Touching()) return;
  std::erase_if(toUpload_, [this](const ShownPicture& shown) {
    if (shown.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    if (const std::shared_ptr<Texture>& t = shown.get(); t && uploadAhead_) uploadAhead_(*t);
    return true;
  });
}

}  // namespace tvar::host
