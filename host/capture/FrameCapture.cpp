#include "host/capture/FrameCapture.h"

#include <future>
#include <utility>

#include "engine/ImageScale.h"
#include "engine/Log.h"

namespace tvar::host {

namespace {

// A frame buffer of `bytes` whose every page has been written once: the kernel has mapped and
// zeroed them all here, so the read-back into it takes no page fault.
std::shared_ptr<Texture> MakeSpare(std::size_t bytes) {
  auto t = std::make_shared<Texture>();
  t->pixels.resize(bytes);  // not zeroed (PixelAllocator): mapped, untouched
  // One write per page; 4 KiB is the smallest page, so each page is written at least once.
  for (std::size_t i = 0; i < bytes; i += 4096)
    t->pixels[i] = 0;
  return t;
}

// Hands a buffer to the worker to be freed there: unmapping a frame's worth of pages is
// frame-thread time for nothing.
void FreeOn(MediaWorker& worker, std::shared_ptr<Texture> t) {
  if (t) worker.Post([t = std::move(t)]() mutable { t.reset(); });
}

}  // namespace

FrameCapture::~FrameCapture() {
  std::shared_ptr<Texture> drop;
  std::lock_guard lock(spare_->mutex);
  spare_->wanted = 0;
  drop = std::move(spare_->ready);
}

std::shared_ptr<Texture> FrameCapture::CaptureScreenshotAsTexture() {
  ++captures_;
  if (!readBack_) {
    Log::Error("capture: this run has no frame to read back");
    return nullptr;
  }
  std::shared_ptr<Texture> frame = TakeSpare();
  if (frame)
    ++capturesIntoSpare_;
  else
    frame = std::make_shared<Texture>();
  if (!readBack_(*frame)) {
    FreeOn(worker_, std::move(frame));
    return nullptr;
  }
  frame->name = "screenshot";
  return frame;
}

std::shared_ptr<Texture> FrameCapture::TakeSpare() {
  std::lock_guard lock(spare_->mutex);
  return std::move(spare_->ready);
}

void FrameCapture::KeepSpare(std::size_t bytes) {
  std::shared_ptr<Texture> drop;
  {
    std::lock_guard lock(spare_->mutex);
    Spare& s = *spare_;
    s.wanted = bytes;
    if (s.ready && s.ready->pixels.size() != bytes) drop = std::move(s.ready);
    // A job making one of another size finishes first (and drops it); the next call posts.
    if (bytes == 0 || s.ready || s.making != 0) {
      FreeOn(worker_, std::move(drop));
      return;
    }
    s.making = bytes;
  }
  FreeOn(worker_, std::move(drop));
  // Posted after the jobs of a capture made this frame (its encoding and saving), so the
  // photo is never kept waiting for the next spare.
  worker_.Post([spare = spare_, bytes] {
    std::shared_ptr<Texture> made;
    try {
      made = MakeSpare(bytes);
    } catch (...) {
      std::lock_guard lock(spare->mutex);
      spare->making = 0;
      throw;  // the worker logs it; the capture then reads into a new buffer
    }
    std::lock_guard lock(spare->mutex);
    spare->making = 0;
    if (spare->wanted == bytes && !spare->ready) spare->ready = std::move(made);
    // else no longer wanted: freed here, on the worker
  });
}

bool FrameCapture::SpareReady(std::size_t bytes) const {
  std::lock_guard lock(spare_->mutex);
  return spare_->ready && spare_->ready->pixels.size() == bytes;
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

ShownPicture FrameCapture::ScaleForShow(std::shared_ptr<Texture> texture, int width, int height) {
  auto promise = std::make_shared<std::promise<std::shared_ptr<Texture>>>();
  ShownPicture shown = promise->get_future().share();
  if (!texture || (width >= texture->width && height >= texture->height)) {
    promise->set_value(std::move(texture));
    return shown;
  }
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

}  // namespace tvar::host
