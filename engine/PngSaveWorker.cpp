/*
 * Carries each image through two queues that share one mutex: Save and Encode put a job on queue_,
 * the worker's loop in Run takes it off, encodes it and, for a Save, writes the file, then puts it
 * on done_. Poll empties done_ and hands each result to its callback. busy_ covers the time a job
 * is in neither queue, so Finish and Pending still see it.
 */
#include "engine/PngSaveWorker.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/Log.h"
#include "engine/Processors.h"

namespace tvar {

// worker_ is the last member declared, so the mutex, conditions and queues exist before Run starts
// using them.
PngSaveWorker::PngSaveWorker(PngWriteOptions options)
    : options_(options), worker_([this] { Run(); }) {}

PngSaveWorker::~PngSaveWorker() {
  Finish();
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

bool PngSaveWorker::Save(Texture image, std::string path, std::string* error, SavedCallback done) {
  Job job;
  job.temp = path + ".part";
  job.file = std::fopen(job.temp.c_str(), "wb");
  if (!job.file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  job.image = std::move(image);
  job.path = std::move(path);
  job.saved = std::move(done);
  Enqueue(std::move(job));
  return true;
}

void PngSaveWorker::Encode(Texture image, EncodedCallback done) {
  Job job;
  job.image = std::move(image);
  job.encoded = std::move(done);
  Enqueue(std::move(job));
}

void PngSaveWorker::Enqueue(Job job) {
  std::unique_lock lock(mutex_);
  // The job being encoded has already left queue_, so up to four images can be held: three waiting
  // and one running.
  room_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
  queue_.push_back(std::move(job));
  lock.unlock();
  wake_.notify_one();
}

void PngSaveWorker::Run() {
  // Below the frame thread: the frames drawn while a frame is encoded keep their processors.
  LowerThisThreadPriority();
  for (;;) {
    Job job;
    PngWriteOptions options = options_;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      job = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // Unless the queue was full (the caller is about to wait for a place), no hurry.
      if (queue_.size() + 1 < kMaxQueued) options.threads = 1;
    }
    room_.notify_one();
    job.png = WritePng(job.image, options);
    job.result.oneThread = options.threads == 1;
    job.image = Texture();  // the pixels go now, not when the callback has run
    if (job.file) {
      Saved& r = job.result;
      r.path = job.path;
      bool ok = job.png.ok();
      if (!ok) r.error = job.png.error;
      if (ok) {
        ok = std::fwrite(job.png.bytes.data(), 1, job.png.bytes.size(), job.file) ==
             job.png.bytes.size();
        if (!ok) r.error = std::string("cannot write ") + job.path + ": " + std::strerror(errno);
      }
      // Closes the file even after a failed write. Buffered bytes may reach the disk only here, so
      // a full disk can first show now; an earlier error is kept.
      if (std::fclose(job.file) != 0 && ok) {
        ok = false;
        r.error = std::string("cannot write ") + job.path + ": " + std::strerror(errno);
      }
      job.file = nullptr;
      std::error_code ec;
      if (ok) {
        std::filesystem::rename(job.temp, job.path, ec);
        if (ec) {
          ok = false;
          r.error = "cannot write " + job.path + ": " + ec.message();
        }
      }
      if (!ok) std::filesystem::remove(job.temp, ec);
      r.bytes = ok ? job.png.bytes.size() : 0;
      job.png = {};
    }
    {
      std::lock_guard lock(mutex_);
      // Same lock as clearing busy_, so once Finish stops waiting, its Poll finds this job.
      done_.push_back(std::move(job));
      busy_ = false;
    }
    idle_.notify_all();
  }
}

void PngSaveWorker::Deliver(Job& job) {
  if (job.encoded) {
    job.encoded(std::move(job.png));
  } else if (job.saved) {
    job.saved(job.result);
  } else if (!job.result.error.empty()) {
    Log::Error("saving a PNG: " + job.result.error);
  }
}

size_t PngSaveWorker::Poll() {
  std::deque<Job> finished;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that callbacks run without the mutex and may themselves call Save, Encode or
    // Pending.
    finished.swap(done_);
  }
  for (Job& j : finished)
    Deliver(j);
  return finished.size();
}

void PngSaveWorker::Finish() {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }
  Poll();
}

size_t PngSaveWorker::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + done_.size() + (busy_ ? 1 : 0);
}

}  // namespace tvar
