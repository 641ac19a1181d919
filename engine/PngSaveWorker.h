#pragma once
// Encodes images as PNG and writes them on one worker thread, so that the frame thread only
// reads the frame back: a saved frame (or a photo) costs the frame its read-back alone.
//
//   PngSaveWorker saver;
//   std::string error;
//   if (!saver.Save(std::move(frame), "out/frame_000042.png", &error)) ...  // cannot write
//   saver.Encode(std::move(photo), [](PngEncoded png) { /* gallery save, share */ });
//   saver.Poll();  // once a frame: runs the callbacks of finished jobs, on this thread
//
// - The worker (and the writer's threads it starts) runs below the frame thread
//   (LowerThisThreadPriority).
// - A job taken from a queue that was not full is encoded on the worker's thread alone: an
//   occasional saved frame, or a few in a row, then share one processor with the frames drawn
//   meanwhile, not four, and are written a little later. A job taken from a full queue (a
//   frame saved every frame, whose caller would soon wait for a place) is encoded with the
//   writer's threads (the options' count), so a backlog drains as fast as before.
// - Jobs run in the order given, one at a time. The image is moved in: the caller keeps
//   nothing that the worker touches.
// - Save opens the file (under a temporary name beside it) before it returns, so that a path
//   that cannot be written fails at once, in the caller's thread. The worker writes the bytes,
//   then renames the file into place, so a reader never sees half a file. A failure after that
//   (a full disk) reaches the callback, or the log when there is none.
// - At most kMaxQueued jobs wait: a caller that queues faster than the worker encodes waits
//   in Save or Encode for a place, which bounds the memory that queued frames hold.
// - Callbacks run only inside Poll or Finish, on the calling thread (the frame thread).
//   The destructor finishes every queued job and runs its callback.

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/PngWriter.h"
#include "engine/Texture.h"

namespace tvar {

class PngSaveWorker {
 public:
  static constexpr size_t kMaxQueued = 3;

  struct Saved {
    std::string path;
    std::string error;  // empty when the file was written
    size_t bytes = 0;
    bool oneThread = false;  // encoded on the worker's thread alone (the queue was not full)
  };
  using SavedCallback = std::function<void(const Saved&)>;
  using EncodedCallback = std::function<void(PngEncoded)>;

  explicit PngSaveWorker(PngWriteOptions options = {});
  ~PngSaveWorker();
  PngSaveWorker(const PngSaveWorker&) = delete;
  PngSaveWorker& operator=(const PngSaveWorker&) = delete;

  // Queues the image to be written as a PNG file at path. False (with the reason) when the
  // file cannot be created; nothing is queued then.
  bool Save(Texture image, std::string path, std::string* error, SavedCallback done = {});
  // Queues the image to be encoded; done gets the bytes (or the error) inside Poll.
  void Encode(Texture image, EncodedCallback done);
  // Runs the callbacks of the jobs finished so far; returns how many.
  size_t Poll();
  // Waits for every queued job, then runs their callbacks.
  void Finish();
  // Jobs queued or running, and finished ones whose callbacks have not run.
  size_t Pending() const;

 private:
  struct Job {
    Texture image;
    std::string path, temp;
    std::FILE* file = nullptr;
    SavedCallback saved;
    EncodedCallback encoded;
    // Results, filled by the worker.
    PngEncoded png;
    Saved result;
  };
  void Run();
  void Enqueue(Job job);
  void Deliver(Job& job);

  PngWriteOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, room_, idle_;
  std::deque<Job> queue_, done_;
  bool busy_ = false, stopping_ = false;
  std::thread worker_;
};

}  // namespace tvar
