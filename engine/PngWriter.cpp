#include "engine/PngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace tvar {

namespace {

// Keeps every size computation below well inside size_t and PNG's 31-bit fields.
constexpr int kMaxSide = 1 << 15;
// IDAT chunks are split at this size; readers accept any split, and a bounded chunk keeps a
// streaming reader's buffer small.
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
              std::size_t n) {
  Put32(out, static_cast<std::uint32_t>(n));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), data, data + n);
  Put32(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + typeAt, n + 4)));
}

// The loops below are written to be vectorised (this file is built with -O3): each filter is
// one pass that writes its residuals and sums their cost, branch-free, over byte arrays.

// |v| as a signed byte: the cost that the adaptive choice minimises.
inline unsigned Cost(std::uint8_t v) {
  const int s = static_cast<std::int8_t>(v);
  return static_cast<unsigned>(s < 0 ? -s : s);
}

inline std::uint8_t PaethPredict(int a, int b, int c) {
  const int pa0 = b - c, pb0 = a - c, pc0 = a + b - 2 * c;
  const int pa = pa0 < 0 ? -pa0 : pa0, pb = pb0 < 0 ? -pb0 : pb0, pc = pc0 < 0 ? -pc0 : pc0;
  // Selections without a branch (no &&), so that the loop that calls this vectorises.
  const int bc = pb <= pc ? b : c;
  const bool takeA = (pa <= pb) & (pa <= pc);
  return static_cast<std::uint8_t>(takeA ? a : bc);
}

// Filters one row (n bytes, bpp bytes a pixel; prior is the row above, zeros for the first)
// four ways into trial[1..4] and writes the cheapest of the five, behind its filter byte, to
// dest. Ties go to the lower filter number.
template <int bpp>
void FilterRow(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prior,
               std::size_t n, std::uint8_t* const trial[5], std::uint8_t* __restrict dest) {
  std::uint8_t* __restrict sub = trial[1];
  std::uint8_t* __restrict up = trial[2];
  std::uint8_t* __restrict avg = trial[3];
  std::uint8_t* __restrict paeth = trial[4];
  unsigned cost[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < bpp; ++i) {
    const std::uint8_t x = row[i], b = prior[i];
    sub[i] = x;
    up[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - (b >> 1));
    paeth[i] = static_cast<std::uint8_t>(x - b);  // a = c = 0 predicts b
    cost[1] += Cost(sub[i]);
    cost[2] += Cost(up[i]);
    cost[3] += Cost(avg[i]);
    cost[4] += Cost(paeth[i]);
  }
  unsigned c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  for (std::size_t i = 0; i < n; ++i)
    c0 += Cost(row[i]);
  for (std::size_t i = bpp; i < n; ++i) {
    const std::uint8_t v = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
    sub[i] = v;
    c1 += Cost(v);
  }
  for (std::size_t i = bpp; i < n; ++i) {
    const std::uint8_t v = static_cast<std::uint8_t>(row[i] - prior[i]);
    up[i] = v;
    c2 += Cost(v);
  }
  for (std::size_t i = bpp; i < n; ++i) {
    const std::uint8_t v =
        static_cast<std::uint8_t>(row[i] - ((unsigned{row[i - bpp]} + prior[i]) >> 1));
    avg[i] = v;
    c3 += Cost(v);
  }
  for (std::size_t i = bpp; i < n; ++i) {
    const std::uint8_t v =
        static_cast<std::uint8_t>(row[i] - PaethPredict(row[i - bpp], prior[i], prior[i - bpp]));
    paeth[i] = v;
    c4 += Cost(v);
  }
  cost[0] = c0;
  cost[1] += c1;
  cost[2] += c2;
  cost[3] += c3;
  cost[4] += c4;
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (cost[f] < cost[best]) best = f;
  dest[0] = static_cast<std::uint8_t>(best);
  std::memcpy(dest + 1, best == 0 ? row : trial[best], n);
}

bool AllOpaque(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}

PngEncoded Fail(std::string why) {
  PngEncoded e;
  e.error = std::move(why);
  return e;
}

PngEncoded Encode(int width, int height, std::span<const std::uint8_t> rgba,
                  const PngWriteOptions& options) {
  if (width <= 0 || height <= 0) return Fail("empty image");
  if (width > kMaxSide || height > kMaxSide)
    return Fail(std::to_string(width) + " x " + std::to_string(height) +
                " pixels is over the writer's limit of " + std::to_string(kMaxSide) + " per side");
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (rgba.size() != w * h * 4)
    return Fail("the pixels do not match " + std::to_string(width) + " x " +
                std::to_string(height) + " RGBA");

  const bool rgb = options.dropOpaqueAlpha && AllOpaque(rgba);
  const int bpp = rgb ? 3 : 4;
  const std::size_t n = w * static_cast<std::size_t>(bpp);

  // The filtered image (a filter byte, then the row), as deflate's input.
  std::vector<std::uint8_t> filtered(h * (n + 1));
  std::vector<std::uint8_t> scratch(6 * n);  // four trial rows, two packed rows
  std::uint8_t* const trial[5] = {nullptr, scratch.data(), scratch.data() + n,
                                  scratch.data() + 2 * n, scratch.data() + 3 * n};
  std::uint8_t* packed[2] = {scratch.data() + 4 * n, scratch.data() + 5 * n};
  std::vector<std::uint8_t> zeros(n, 0);
  const std::uint8_t* prior = zeros.data();
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = rgba.data() + y * w * 4;
    const std::uint8_t* row = src;
    if (rgb) {
      std::uint8_t* p = packed[y & 1];
      for (std::size_t x = 0; x < w; ++x) {
        p[x * 3] = src[x * 4];
        p[x * 3 + 1] = src[x * 4 + 1];
        p[x * 3 + 2] = src[x * 4 + 2];
      }
      row = p;
    }
    std::uint8_t* dest = filtered.data() + y * (n + 1);
    if (rgb)
      FilterRow<3>(row, prior, n, trial, dest);
    else
      FilterRow<4>(row, prior, n, trial, dest);
    prior = row;
  }
  scratch = {};

  const int level = std::clamp(options.level, 1, 12);
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(level));
  if (!compressor) return Fail("out of memory for the compressor");
  std::vector<std::uint8_t> z(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
  const std::size_t zn = libdeflate_zlib_compress(compressor.get(), filtered.data(),
                                                  filtered.size(), z.data(), z.size());
  if (zn == 0) return Fail("the compressed image did not fit its bound");
  filtered = {};

  PngEncoded out;
  std::vector<std::uint8_t>& png = out.bytes;
  png.reserve(zn + zn / kIdatChunk * 12 + 128);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png.insert(png.end(), kSignature, kSignature + 8);
  std::uint8_t ihdr[13] = {static_cast<std::uint8_t>(width >> 24),
                           static_cast<std::uint8_t>(width >> 16),
                           static_cast<std::uint8_t>(width >> 8),
                           static_cast<std::uint8_t>(width),
                           static_cast<std::uint8_t>(height >> 24),
                           static_cast<std::uint8_t>(height >> 16),
                           static_cast<std::uint8_t>(height >> 8),
                           static_cast<std::uint8_t>(height),
                           8,                                       // bit depth
                           static_cast<std::uint8_t>(rgb ? 2 : 6),  // colour type
                           0,                                       // deflate
                           0,                                       // adaptive filtering
                           0};                                      // not interlaced
  PutChunk(png, "IHDR", ihdr, sizeof ihdr);
  const std::uint8_t srgb = 0;  // perceptual rendering intent
  PutChunk(png, "sRGB", &srgb, 1);
  for (std::size_t at = 0; at < zn; at += kIdatChunk)
    PutChunk(png, "IDAT", z.data() + at, std::min(kIdatChunk, zn - at));
  PutChunk(png, "IEND", nullptr, 0);
  return out;
}

}  // namespace

PngEncoded WritePng(int width, int height, std::span<const std::uint8_t> rgba,
                    const PngWriteOptions& options) {
  try {
    return Encode(width, height, rgba, options);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}

PngEncoded WritePng(const Texture& image, const PngWriteOptions& options) {
  return WritePng(image.width, image.height, image.pixels, options);
}

}  // namespace tvar
