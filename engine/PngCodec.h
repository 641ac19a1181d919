#pragma once
// PNG decoding and encoding: the one place that speaks PNG (libpng stays inside PngCodec.cpp).
// Images are tvar::Texture, RGBA8, rows top to bottom.
//
// Every PNG read here is treated as untrusted: the header's size is checked against the limits
// before any pixel memory is allocated, truncated or corrupt data is an error (never a crash or
// a read past the buffer), and ancillary chunks are capped. Errors are values, with the reason.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Texture.h"

namespace tvar {

struct PngLimits {
  // Width and height each, in pixels.
  int maxDimension = 8192;
  // Width times height; the default keeps a decoded image under 64 MiB.
  std::uint64_t maxPixels = std::uint64_t{4096} * 4096;
  // Size of a PNG file that ReadPngFile accepts.
  std::size_t maxFileBytes = std::size_t{64} << 20;
};

struct PngDecoded {
  std::optional<Texture> image;
  std::string error;  // why there is no image; empty on success
  explicit operator bool() const { return image.has_value(); }
};

struct PngEncoded {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Decodes any PNG colour type and bit depth into RGBA8 (palette, grey and 16-bit expanded or
// reduced; transparency keys become alpha; no alpha means opaque).
PngDecoded DecodePng(std::span<const std::uint8_t> data, const PngLimits& limits = {});
// Reads and decodes a file; the file size is capped by limits.maxFileBytes.
PngDecoded ReadPngFile(const std::string& path, const PngLimits& limits = {});

// The row filter an encoder applies before deflate. Adaptive lets libpng choose per row (its
// default, and what most tools write): smallest files, but rows filtered with Paeth are the
// slowest to unfilter when decoding. A single fixed filter decodes faster; Up is the cheapest
// one that still helps deflate on pictures with vertical structure.
enum class PngRowFilter { Adaptive, None, Sub, Up, Average, Paeth };

struct PngEncodeOptions {
  int compressionLevel = 6;  // zlib's 0 (none, fastest) to 9 (smallest)
  PngRowFilter filter = PngRowFilter::Adaptive;
};

// Encodes an RGBA8 image (pixels.size() must be width * height * 4). compressionLevel is
// zlib's 0 (none, fastest) to 9 (smallest).
PngEncoded EncodePng(const Texture& image, int compressionLevel = 6, const PngLimits& limits = {});
PngEncoded EncodePng(const Texture& image, const PngEncodeOptions& options,
                     const PngLimits& limits = {});

}  // namespace tvar
