#pragma once
// Decodes image files on worker threads ahead of their use, so that start-up does not decode
// them one after another on the frame thread: the loader takes each result when the scene asks
// for the image, by then decoded in parallel with the rest of start-up.
//
//   prefetch.Start({"/…/assets/sprites/card.png", …}, 4);
//   if (std::optional<PngDecoded> d = prefetch.Take(path)) … else … ReadPngFile(path) …
//
// Each file's result is taken at most once (the loader caches what it took). Results never
// taken are freed with the object, which first waits for its workers.
// Thread: Start and Take on one thread (the frame thread); the workers only decode.

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/PngCodec.h"

namespace tvar {

class ImagePrefetch {
 public:
  ImagePrefetch() = default;
  ~ImagePrefetch();
  ImagePrefetch(const ImagePrefetch&) = delete;
  ImagePrefetch& operator=(const ImagePrefetch&) = delete;

  // Starts decoding the files (file-system paths) on up to `threads` workers. Once only.
  void Start(std::vector<std::string> files, unsigned threads, PngLimits limits = {});
  // The result for a file given to Start, waiting for it if need be; nullopt for a file that
  // was not given or whose result was taken already.
  std::optional<PngDecoded> Take(const std::string& file);
  size_t Count() const { return files_.size(); }

 private:
  std::vector<std::string> files_;
  std::vector<std::promise<PngDecoded>> promises_;
  std::vector<std::future<PngDecoded>> futures_;
  std::unordered_map<std::string, size_t> index_;
  std::atomic<size_t> next_{0};
  std::vector<std::thread> workers_;
};

}  // namespace tvar
