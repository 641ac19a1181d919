#pragma once
// Decodes image files on worker threads ahead of their use, so that start-up does not decode
// them one after another on the frame thread: the loader takes each result when the scene asks
// for the image, by then decoded in parallel with the rest of start-up.
//
//   prefetch.Start({"/…/assets/sprites/card.png", …}, PrefetchWorkers());
//   if (std::optional<PngDecoded> d = prefetch.Take(path)) … else … ReadPngFile(path) …
//
// Each file's result is taken at most once (the loader caches what it took). Files are decoded
// in the order given. Destroying the object skips the files not begun yet and waits for the
// ones being decoded; results never taken are freed with it.
// Thread: Start and Take on one thread (the frame thread); the workers only decode.

#include <optional>
#include <string>
#include <vector>

#include "engine/FilePrefetch.h"
#include "engine/PngCodec.h"

namespace tvar {

class ImagePrefetch {
 public:
  // Starts decoding the files (file-system paths) on up to `threads` workers. Once only.
  void Start(std::vector<std::string> files, unsigned threads, PngLimits limits = {}) {
    files_.Start(std::move(files), threads,
                 [limits](const std::string& f) { return ReadPngFile(f, limits); });
  }
  // The result for a file given to Start, waiting for it if need be; nullopt for a file that
  // was not given or whose result was taken already.
  std::optional<PngDecoded> Take(const std::string& file) { return files_.Take(file); }
  size_t Count() const { return files_.Count(); }

 private:
  FilePrefetch<PngDecoded> files_;
};

}  // namespace tvar
