#include "host/capture/SpareFrame.h"

#include <utility>

#include "engine/Processors.h"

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

}  // namespace

void FreeOnWorker(MediaWorker& worker, std::shared_ptr<Texture> t) {
  if (t) worker.Post([t = std::move(t)]() mutable { t.reset(); });
}

SpareFrame::~SpareFrame() {
  std::shared_ptr<Texture> drop;
  std::lock_guard lock(state_->mutex);
  state_->wanted = 0;
  drop = std::move(state_->ready);
}

std::shared_ptr<Texture> SpareFrame::Take() {
  std::lock_guard lock(state_->mutex);
  return std::move(state_->ready);
}

void SpareFrame::Keep(std::size_t bytes) {
  std::shared_ptr<Texture> drop;
  {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.wanted = bytes;
    if (s.ready && s.ready->pixels.size() != bytes) drop = std::move(s.ready);
    // A job making one of another size finishes first (and drops it); the next call posts.
    if (bytes == 0 || s.ready || s.making != 0) {
      FreeOnWorker(worker_, std::move(drop));
      return;
    }
    s.making = bytes;
  }
  FreeOnWorker(worker_, std::move(drop));
  // Posted after the jobs of a read-back made this frame (its encoding and saving), so those
  // are never kept waiting for the next spare.
  worker_.Post([state = state_, bytes] {
    std::shared_ptr<Texture> made;
    {
      std::lock_guard lock(state->mutex);
      state->touching = true;
    }
    try {
      // Below the frame thread: the next photo is a shopper's tap away, the next frame is not.
      RunBelowFrameThread([&] { made = MakeSpare(bytes); });
    } catch (...) {
      std::lock_guard lock(state->mutex);
      state->making = 0;
      state->touching = false;
      throw;  // the worker logs it; the read-back then goes into a new buffer
    }
    std::lock_guard lock(state->mutex);
    state->making = 0;
    state->touching = false;
    if (state->wanted == bytes && !state->ready) state->ready = std::move(made);
    // else no longer wanted: freed here, on the worker
  });
}

std::shared_ptr<Texture> SpareFrame::Lend(Texture&& frame) {
  // The deleter holds the state, not this object: the frame may outlive the capture.
  return std::shared_ptr<Texture>(new Texture(std::move(frame)), [state = state_](Texture* t) {
    decltype(Texture::pixels) pixels = std::move(t->pixels);
    delete t;
    std::shared_ptr<Texture> back;
    std::lock_guard lock(state->mutex);
    // A job making one of this size meanwhile finds this one ready and frees its own.
    if (state->wanted == 0 || pixels.size() != state->wanted || state->ready) return;
    back = std::make_shared<Texture>();
    back->pixels = std::move(pixels);
    state->ready = std::move(back);
  });
}

bool SpareFrame::Touching() const {
  std::lock_guard lock(state_->mutex);
  return state_->touching;
}

bool SpareFrame::Ready(std::size_t bytes) const {
  std::lock_guard lock(state_->mutex);
  return state_->ready && state_->ready->pixels.size() == bytes;
}

}  // namespace tvar::host
