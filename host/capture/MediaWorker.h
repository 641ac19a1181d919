#pragma once
// The capture host's worker: one background thread that runs jobs (PNG encoding, writing the
// gallery and share files) in the order they were posted, so a save posted after its encoding
// finds the bytes ready. Jobs must not touch the scene or the engine.
//
// Log lines from jobs go back to the frame thread: log callbacks (the diagnostics console) run
// on the thread that writes and expect the frame thread, so a job calls Note() and the frame
// thread writes the notes with PumpNotes() (an engine event hook does it every frame).
//
// Thread: Post, Note, Drain and Pending from any thread; PumpNotes on the frame thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace tvar::host {

class MediaWorker {
 public:
  MediaWorker();
  // Runs every job posted so far (a photo being written is finished, not dropped), then joins.
  ~MediaWorker();
  MediaWorker(const MediaWorker&) = delete;
  MediaWorker& operator=(const MediaWorker&) = delete;

  void Post(std::function<void()> job);
  // Blocks until every job posted before the call has run and let go of what it held.
  void Drain();
  // Jobs posted and not yet finished.
  std::size_t Pending() const;

  // From a job: one log line, written on the frame thread by the next PumpNotes().
  void Note(LogKind kind, std::string line);
  // Writes the notes so far to the log, in order. Returns how many.
  std::size_t PumpNotes();

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::pair<LogKind, std::string>> notes_;
  std::thread thread_;
};

}  // namespace tvar::host
