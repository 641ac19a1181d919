#pragma once
// The PNG writer for photos and saved frames: a small encoder of our own on libdeflate, several
// times faster than libpng at its default level for the same size or smaller, so that a
// full-size frame is encoded in a few tens of milliseconds on a worker.
//
//   PngEncoded png = WritePng(frame);                  // RGB when every pixel is opaque
//   if (!png.ok()) Log::Error("photo: " + png.error);
//
// What it writes: 8-bit RGB (colour type 2) when every alpha is 255 and dropOpaqueAlpha is set,
// else 8-bit RGBA (colour type 6); non-interlaced; an sRGB chunk; one or more IDAT chunks. Each
// row gets the filter (none, sub, up, average, Paeth) whose output has the smallest sum of
// absolute values as signed bytes, the usual adaptive choice. Any PNG reader gives back the
// same pixels (an RGB file reads back as opaque RGBA).
//
// Thread: none of its own and no shared state; call it from any thread, several at once.
// libdeflate's header stays inside PngWriter.cpp.

#include <cstdint>
#include <span>

#include "engine/PngCodec.h"
#include "engine/Texture.h"

namespace tvar {

struct PngWriteOptions {
  // libdeflate's compression level, 1 (fastest) to 12 (smallest); out-of-range values are
  // clamped. The default is the photo's: faster than libpng's default and no larger.
  int level = 3;
  // Writes RGB when the image is fully opaque (a screen read back): a quarter less to filter
  // and compress, the same pixels when read back.
  bool dropOpaqueAlpha = true;
};

// Encodes an RGBA8 image, rows top to bottom (image.pixels.size() must be width * height * 4).
// Errors (an empty or oversized image, a pixel count that does not match, out of memory) come
// back in PngEncoded::error with no bytes.
PngEncoded WritePng(const Texture& image, const PngWriteOptions& options = {});
PngEncoded WritePng(int width, int height, std::span<const std::uint8_t> rgba,
                    const PngWriteOptions& options = {});

}  // namespace tvar
