#pragma once
// A spare frame buffer: a read-back into a new buffer pays for the buffer's first touch on the
// frame thread, a page fault per 4 KiB page that the kernel also zeroes (about 10 ms for a
// 1080 x 2340 frame on a busy machine, most of a read-back's cost; the read itself takes
// ~2 ms). So while a read-back may come, a buffer of the frame's size is kept ready, mapped and
// written once on the worker, and the read-back goes into it; the next one is made when asked
// for again, after the jobs already posted (the encoding of what was read). Without a spare
// (none asked for, not ready yet, or of another size) the caller reads into a new buffer as
// before: slower, never different. A frame lent out (Lend) comes back as the next spare when
// it is let go of, so a photo replacing the last one needs no new buffer.
//
// Thread: the frame thread; the making (and the freeing of unwanted ones) runs on the worker.

#include <cstddef>
#include <memory>
#include <mutex>

#include "engine/Texture.h"
#include "host/capture/MediaWorker.h"

namespace tvar::host {

class SpareFrame {
 public:
  explicit SpareFrame(MediaWorker& worker) : worker_(worker) {}
  // Gives the spare back; one still being made is freed by its job.
  ~SpareFrame();
  SpareFrame(const SpareFrame&) = delete;
  SpareFrame& operator=(const SpareFrame&) = delete;

  // Keeps a spare of `bytes` (width x height x 4 of the frame to come) ready, made on the
  // worker when there is none; 0 gives a kept one back to the system. Cheap: call it every
  // frame with what is wanted then. A spare of another size is dropped.
  void Keep(std::size_t bytes);
  // Whether a spare of `bytes` is ready now.
  bool Ready(std::size_t bytes) const;
  // Whether the worker is touching a spare's pages now (page faults of its own).
  bool Touching() const;
  // The ready spare (null when none), taken: the next one comes from the next Keep.
  std::shared_ptr<Texture> Take();
  // The frame read into, handed out so that its buffer comes back: when its last owner lets go
  // of it (on any thread), its pixels become the ready spare if one of their size is wanted
  // and none is ready, at no cost (no unmapping there, no making of another later); else they
  // are freed then, as any texture's. The texture itself is moved into the one returned.
  std::shared_ptr<Texture> Lend(Texture&& frame);

 private:
  MediaWorker& worker_;
  // Shared with the worker job that makes one (which may outlive this object).
  struct State {
    std::mutex mutex;
    std::size_t wanted = 0;  // bytes; 0: none
    std::size_t making = 0;  // bytes of the one a job is making; 0: no job
    bool touching = false;   // that job is running
    std::shared_ptr<Texture> ready;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Hands a buffer to the worker to be freed there: unmapping a frame's worth of pages is
// frame-thread time for nothing.
void FreeOnWorker(MediaWorker& worker, std::shared_ptr<Texture> t);

}  // namespace tvar::host
