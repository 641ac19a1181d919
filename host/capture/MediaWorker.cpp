/*
 * Runs posted jobs one at a time on a background thread. Post queues a job under mutex_ and wakes
 * Run, which calls it with the lock released, so a job may itself post or note. Note only stores a
 * line, and PumpNotes writes it on its caller's thread. The destructor lets Run empty the queue,
 * joins, then writes the last notes.
 */
#include "host/capture/MediaWorker.h"

#include <exception>

namespace tvar::host {

MediaWorker::MediaWorker() : thread_([this] { Run(); }) {}

MediaWorker::~MediaWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  PumpNotes();
}

void MediaWorker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void MediaWorker::Drain() {
  std::unique_lock lock(mutex_);
  // running_ counts the job already taken off the queue, so an empty queue alone does not end the
  // wait. Called from a job, this would wait for that job itself.
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

std::size_t MediaWorker::Pending() const {
  std::lock_guard lock(mutex_);
  return jobs_.size() + running_;
}

void MediaWorker::Note(LogKind kind, std::string line) {
  std::lock_guard lock(mutex_);
  notes_.emplace_back(kind, std::move(line));
}

std::size_t MediaWorker::PumpNotes() {
  std::vector<std::pair<LogKind, std::string>> notes;
  {
    std::lock_guard lock(mutex_);
    notes.swap(notes_);
  }
  for (auto& [kind, line] : notes)
    Log::Write(kind, line);
  return notes.size();
}

void MediaWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      Note(LogKind::Error, std::string("media worker: a job failed: ") + e.what());
    }
    job = nullptr;  // what it holds (a photo's pixels) is released before Drain returns
    lock.lock();
    --running_;
    if (jobs_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace tvar::host
