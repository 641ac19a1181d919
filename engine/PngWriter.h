#pragma once
// The PNG writer for photos and saved frames: a small encoder of our own on libdeflate, several
// times faster than libpng at its default level for the same size or smaller (over ten times
// on a full-size frame with its threads), so that a frame is encoded in a few tens of
// milliseconds on a worker.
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
// Threads: a large image is filtered in bands and deflated in fixed 1 MiB pieces on up to four
// short-lived threads of the call's own (the calling thread among them), joined before it
// returns; the pieces are joined into one zlib stream, so the bytes do not depend on the
// thread count. No shared state: call it from any thread, several at once. libdeflate's and
// zlib's headers stay inside PngWriter.cpp.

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
  // Threads that filter the rows (the caller's among them); 0 picks a few for a large image
  // and one for a small one. The bytes written are the same whatever the count.
  int threads = 0;
};

// Encodes an RGBA8 image, rows top to bottom (image.pixels.size() must be width * height * 4).
// Errors (an empty or oversized image, a pixel count that does not match, out of memory) come
// back in PngEncoded::error with no bytes.
PngEncoded WritePng(const Texture& image, const PngWriteOptions& options = {});
PngEncoded WritePng(int width, int height, std::span<const std::uint8_t> rgba,
                    const PngWriteOptions& options = {});

}  // namespace tvar
