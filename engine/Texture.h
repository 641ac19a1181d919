#pragma once
// Images and text assets: shared platform resources held through std::shared_ptr.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PixelAllocator.h"

namespace tvar {

// An RGBA8 image, rows top to bottom. The renderer uploads it on first use and again whenever
// `version` changes; code that edits the pixels bumps it.
class Texture {
 public:
  Texture() = default;
  Texture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

  int width = 0;
  int height = 0;
  // Large buffers go back to the system when freed (PixelAllocator); resize() does not zero.
  std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> pixels;
  std::string name;  // asset path or a description, for messages
  std::uint64_t version = 1;
  // Renderer-owned slot (a GL texture name); 0 until uploaded. Not copied with the pixels.
  mutable std::uint32_t gpuHandle = 0;
  mutable std::uint64_t gpuVersion = 0;
  // Renderer-owned: the UI atlas's key for this texture; 0 until it was packed.
  mutable std::uint64_t uiAtlasId = 0;
};

// A text asset (a table shipped with the app), with the path it came from for messages.
struct TextAsset {
  std::string path;
  std::string text;
};

}  // namespace tvar
