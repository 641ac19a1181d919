// libdeflate's header stays in this file (and in PngWriter.cpp, its encoder).
#include "engine/PngFastDecode.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tvar::detail {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Ancillary chunks are skipped unread; a larger one goes to libpng, which applies its caps.
constexpr std::uint32_t kMaxSkippedChunk = std::uint32_t{1} << 20;

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

bool IsType(const std::uint8_t* p, const char (&t)[5]) {
  return std::memcmp(p, t, 4) == 0;
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Sub: each byte plus the byte a pixel to its left.
void UnfilterSub(std::uint8_t* row, std::size_t rowBytes, std::size_t bpp) {
  if (bpp == 4) {
    // A pixel at a time: four byte-wise sums in one 32-bit word, no carry between the bytes.
    std::uint32_t left = 0;
    for (std::size_t x = 0; x < rowBytes; x += 4) {
      std::uint32_t cur;
      std::memcpy(&cur, row + x, 4);
      cur = ((cur & 0x7f7f7f7fu) + (left & 0x7f7f7f7fu)) ^ ((cur ^ left) & 0x80808080u);
      std::memcpy(row + x, &cur, 4);
      left = cur;
    }
    return;
  }
  for (std::size_t x = bpp; x < rowBytes; ++x)
    row[x] = static_cast<std::uint8_t>(row[x] + row[x - bpp]);
}

// Undoes the row filters in place: rows of `rowBytes` after a filter byte each, `bpp` bytes a
// pixel. False on a filter type that does not exist.
bool Unfilter(std::uint8_t* raw, std::size_t rows, std::size_t rowBytes, std::size_t bpp) {
  const std::size_t stride = rowBytes + 1;
  const std::uint8_t* prior = nullptr;  // the row above, unfiltered; none above the first
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = raw + y * stride + 1;
    const std::uint8_t filter = row[-1];
    switch (filter) {
      case 0:
        break;
      case 1:
        UnfilterSub(row, rowBytes, bpp);
        break;
      case 2:  // Up: the rows do not overlap, which the vectoriser is told
        if (prior) {
          std::uint8_t* __restrict r = row;
          const std::uint8_t* __restrict p = prior;
          for (std::size_t x = 0; x < rowBytes; ++x)
            r[x] = static_cast<std::uint8_t>(r[x] + p[x]);
        }
        break;
      case 3:  // Average
        for (std::size_t x = 0; x < rowBytes; ++x) {
          const unsigned a = x >= bpp ? row[x - bpp] : 0;
          const unsigned b = prior ? prior[x] : 0;
          row[x] = static_cast<std::uint8_t>(row[x] + ((a + b) >> 1));
        }
        break;
      case 4:  // Paeth; with no row above it is Sub
        if (!prior) {
          UnfilterSub(row, rowBytes, bpp);
          break;
        }
        for (std::size_t x = 0; x < bpp; ++x)  // nothing to the left: the predictor is b
          row[x] = static_cast<std::uint8_t>(row[x] + prior[x]);
        for (std::size_t x = bpp; x < rowBytes; ++x) {
          const int a = row[x - bpp], b = prior[x], c = prior[x - bpp];
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          row[x] = static_cast<std::uint8_t>(row[x] + predictor);
        }
        break;
      default:
        return false;
    }
    prior = row;
  }
  return true;
}

}  // namespace

bool DecodePngFast(std::span<const std::uint8_t> data, const PngLimits& limits, Texture* out) {
  const std::uint8_t* d = data.data();
  const std::size_t size = data.size();
  if (size < 8 || std::memcmp(d, kSignature, 8) != 0) return false;

  std::uint32_t width = 0, height = 0;
  int colour = -1;
  std::vector<std::span<const std::uint8_t>> idat;
  bool idatEnded = false, ended = false;
  for (std::size_t pos = 8; !ended;) {
    if (size - pos < 12) return false;
    const std::uint32_t length = Be32(d + pos);
    if (length > 0x7fffffffu || length > size - pos - 12) return false;
    const std::uint8_t* type = d + pos + 4;
    const std::uint8_t* body = type + 4;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && libdeflate_crc32(0, type, std::size_t{length} + 4) != Be32(body + length))
      return false;
    const bool first = pos == 8;
    if (first != IsType(type, "IHDR")) return false;
    if (IsType(type, "IHDR")) {
      if (length != 13) return false;
      width = Be32(body);
      height = Be32(body + 4);
      const std::uint8_t depth = body[8], compression = body[10], filter = body[11],
                         interlace = body[12];
      colour = body[9];
      if (depth != 8 || (colour != 6 && colour != 2) || compression != 0 || filter != 0 ||
          interlace != 0)
        return false;
      if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu ||
          width > static_cast<std::uint64_t>(limits.maxDimension) ||
          height > static_cast<std::uint64_t>(limits.maxDimension) ||
          std::uint64_t{width} * height > limits.maxPixels)
        return false;
    } else if (IsType(type, "IDAT")) {
      if (idatEnded) return false;  // IDAT chunks must follow one another
      idat.emplace_back(body, length);
    } else if (IsType(type, "IEND")) {
      ended = true;
    } else if (critical || IsType(type, "tRNS") || length > kMaxSkippedChunk) {
      return false;  // a palette, a critical chunk unknown here, a transparency key
    } else if (!idat.empty()) {
      idatEnded = true;
    }
    pos += std::size_t{length} + 12;
  }
  if (idat.empty()) return false;

  const std::size_t bpp = colour == 6 ? 4 : 3;
  const std::size_t rowBytes = std::size_t{width} * bpp;
  const std::size_t rawBytes = std::size_t{height} * (rowBytes + 1);
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> stream = idat.front();
  if (idat.size() > 1) {
    std::size_t total = 0;
    for (auto& part : idat)
      total += part.size();
    joined.reserve(total);
    for (auto& part : idat)
      joined.insert(joined.end(), part.begin(), part.end());
    stream = joined;
  }
  // RGBA is inflated straight into the image's own buffer (the filter bytes make it a row
  // longer), unfiltered there and closed up: no second image-sized buffer, whose first touch
  // would cost as much as the inflating. RGB goes through a buffer of its own.
  Texture image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  std::vector<std::uint8_t> rgb;
  std::uint8_t* raw = nullptr;
  if (bpp == 4) {
    image.pixels.resize(rawBytes);  // not zeroed: written in full, or the decode is declined
    raw = image.pixels.data();
  } else {
    rgb.resize(rawBytes);
    raw = rgb.data();
  }
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
      libdeflate_alloc_decompressor());
  if (!inflater) return false;
  std::size_t in = 0, produced = 0;
  if (libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), raw, rawBytes,
                                    &in, &produced) != LIBDEFLATE_SUCCESS ||
      in != stream.size() || produced != rawBytes)
    return false;
  if (!Unfilter(raw, height, rowBytes, bpp)) return false;

  if (bpp == 4) {
    // Row y moves from y * (rowBytes + 1) + 1 down to y * rowBytes: towards the front, so
    // in order from the top nothing is overwritten before it moved.
    for (std::size_t y = 0; y < height; ++y)
      std::memmove(raw + y * rowBytes, raw + y * (rowBytes + 1) + 1, rowBytes);
    image.pixels.resize(std::size_t{width} * height * 4);
  } else {
    image.pixels.resize(std::size_t{width} * height * 4);
    std::uint8_t* dst = image.pixels.data();
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* src = raw + y * (rowBytes + 1) + 1;
      for (std::size_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0xff;
      }
    }
  }
  *out = std::move(image);
  return true;
}

}  // namespace tvar::detail
