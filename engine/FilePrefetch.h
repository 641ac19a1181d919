#pragma once
// Reads files on worker threads ahead of their use: start-up hands over the files it will
// need, in the order it will need them, and takes each result when it gets there, by then read
// (and decoded, or parsed) in parallel with the rest of start-up.
//
//   FilePrefetch<PngDecoded> images;
//   images.Start(files, PrefetchWorkers(), [](const std::string& f) { return ReadPngFile(f); });
//   if (std::optional<PngDecoded> d = images.Take(path)) … else … read it directly …
//
// Each file's result is taken at most once (the caller caches what it took). The destructor
// stops the workers before files they have not begun (so that a short run does not wait for
// reads it never needed) and waits for the ones in progress; results never taken are freed.
// Thread: Start, Take and the destructor on one thread (the frame thread); `read` runs on the
// workers and must touch nothing else that thread uses.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvar {

// Workers for start-up reads: half the processors this process may run on, at least one, and
// never all of them, so that the frame thread keeps a processor to itself.
unsigned PrefetchWorkers();

template <class Result>
class FilePrefetch {
 public:
  using Reader = std::function<Result(const std::string& file)>;

  FilePrefetch() = default;
  ~FilePrefetch() {
    stop_.store(true);
    for (std::thread& w : workers_)
      w.join();
  }
  FilePrefetch(const FilePrefetch&) = delete;
  FilePrefetch& operator=(const FilePrefetch&) = delete;

  // Starts reading the files on up to `threads` workers, first files first. Once only; a
  // file listed twice is read once.
  void Start(std::vector<std::string> files, unsigned threads, Reader read) {
    if (!workers_.empty() || files.empty()) return;
    for (std::string& f : files)
      if (index_.emplace(f, files_.size()).second) files_.push_back(std::move(f));
    read_ = std::move(read);
    promises_.resize(files_.size());
    for (auto& p : promises_)
      futures_.push_back(p.get_future());
    threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(files_.size()));
    for (unsigned t = 0; t < threads; ++t)
      workers_.emplace_back([this] {
        for (size_t i; !stop_.load() && (i = next_.fetch_add(1)) < files_.size();) {
          try {
            promises_[i].set_value(read_(files_[i]));
          } catch (...) {  // out of memory: Take rethrows it on the taking thread
            promises_[i].set_exception(std::current_exception());
          }
        }
      });
  }

  // The result for a file given to Start, waiting for it if need be; nullopt for a file that
  // was not given or whose result was taken already.
  std::optional<Result> Take(const std::string& file) {
    auto it = index_.find(file);
    if (it == index_.end() || !futures_[it->second].valid()) return std::nullopt;
    return futures_[it->second].get();
  }

  size_t Count() const { return files_.size(); }

 private:
  std::vector<std::string> files_;
  Reader read_;
  std::vector<std::promise<Result>> promises_;
  std::vector<std::future<Result>> futures_;
  std::unordered_map<std::string, size_t> index_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace tvar
