#pragma once
// The fast path of DecodePng (engine/PngCodec.h) for the PNG files the app ships and draws
// most: 8-bit RGBA or RGB, not interlaced, without a palette or a transparency key. The data is
// inflated in one call with libdeflate and unfiltered here, several times faster than libpng
// with zlib row by row.
//
// It decodes only what it fully understands and checks everything libpng checks on the way
// (signature, chunk lengths and CRCs, the header's fields, the caps, the zlib stream and its
// checksum, the exact amount of image data, the filter bytes). On anything else (another
// pixel format, an unknown critical chunk, damage of any kind) it declines and DecodePng
// hands the data to libpng, which decodes it or says what is wrong, as it always did.
// Thread: any.

#include <cstdint>
#include <span>

#include "engine/PngCodec.h"
#include "engine/Texture.h"

namespace tvar::detail {

// True with *out filled (RGBA8, rows top to bottom) when the data was decoded here; false,
// with *out untouched, when libpng is to decode it.
bool DecodePngFast(std::span<const std::uint8_t> data, const PngLimits& limits, Texture* out);
// DecodePng without the fast path: libpng for everything. For tests that compare the two.
PngDecoded DecodePngWithLibpng(std::span<const std::uint8_t> data, const PngLimits& limits = {});

}  // namespace tvar::detail
