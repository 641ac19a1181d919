/*
 * Decodes a fixed list of files on worker threads and hands each result over through a promise and
 * a future that share the file's position in the list.
 */
#include "engine/ImagePrefetch.h"

#include <algorithm>

namespace tvar {

ImagePrefetch::~ImagePrefetch() {
  for (std::thread& w : workers_)
    w.join();
}

void ImagePrefetch::Start(std::vector<std::string> files, unsigned threads, PngLimits limits) {
  if (!workers_.empty() || files.empty()) return;
  files_ = std::move(files);
  promises_.resize(files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    futures_.push_back(promises_[i].get_future());
    index_.emplace(files_[i], i);
  }
  threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(files_.size()));
  for (unsigned t = 0; t < threads; ++t)
    workers_.emplace_back([this, limits] {
      // The shared counter gives each position to one worker, so no promise is set twice.
      for (size_t i; (i = next_.fetch_add(1)) < files_.size();)
        promises_[i].set_value(ReadPngFile(files_[i], limits));
    });
}

std::optional<PngDecoded> ImagePrefetch::Take(const std::string& file) {
  auto it = index_.find(file);
  // get() leaves the future invalid, which is how a second Take is recognised.
  if (it == index_.end() || !futures_[it->second].valid()) return std::nullopt;
  return futures_[it->second].get();
}

}  // namespace tvar
