#pragma once
// Decodes the images of content packages: PNG and JPEG only, into RGBA8 textures. Input is
// untrusted. The dimensions are read from the image's header and checked against the limits
// before any pixel is decoded, so an image that claims to be huge costs nothing.
// Thread: any; no shared state.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/Texture.h"

namespace tvar::host {

enum class ImageFormat { Unknown, Png, Jpeg };

struct ImageLimits {
  int maxWidth = 4096;
  int maxHeight = 4096;
  // Decoded RGBA8 bytes (width x height x 4), checked from the header like the dimensions.
  std::uint64_t maxBytes = UINT64_MAX;
};

// The format by its leading bytes (the signature), never by a declared MIME type.
ImageFormat SniffImageFormat(std::span<const std::uint8_t> bytes);

struct DecodedImage {
  std::shared_ptr<Texture> texture;  // none on failure
  std::string error;                 // why, on failure
};

// RGBA8, rows top to bottom. Grey and palette images are expanded, 16-bit channels reduced,
// transparency kept. JPEG in CMYK is refused.
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits);

}  // namespace tvar::host
