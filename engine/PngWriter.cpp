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

// Writes the file into a buffer sized exactly beforehand (no growth, no insert: GCC's -O3
// misreads vector::insert here as an overflow).
class ChunkWriter {
 public:
  explicit ChunkWriter(std::uint8_t* out) : p_(out) {}
  void Bytes(const std::uint8_t* data, std::size_t n) {
    if (n) std::memcpy(p_, data, n);
    p_ += n;
  }
  void Be32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    Bytes(b, 4);
  }
  void Chunk(const char type[4], const std::uint8_t* data, std::size_t n) {
    Be32(static_cast<std::uint32_t>(n));
    std::uint8_t* typeAt = p_;
    Bytes(reinterpret_cast<const std::uint8_t*>(type), 4);
    Bytes(data, n);
    Be32(static_cast<std::uint32_t>(libdeflate_crc32(0, typeAt, n + 4)));
  }
  static constexpr std::size_t Size(std::size_t n) { return n + 12; }

 private:
  std::uint8_t* p_;
};

// The row filters run eight bytes at a time in 16-bit lanes (GCC and Clang vector types, which
// compile to SSE2 on x86-64 and NEON on ARM, with no intrinsics): a full-size frame is filtered
// five ways in a few milliseconds. Residuals and their costs are exactly those of the scalar
// definitions in FilterTail, which also handles the first pixel and the end of a row.

using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using I16x8 = std::int16_t __attribute__((vector_size(16)));

inline I16x8 Load8(const std::uint8_t* p) {
  U8x8 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, I16x8);
}

inline void Store8(std::uint8_t* p, I16x8 v) {
  const U8x8 b = __builtin_convertvector(v & 0xff, U8x8);
  std::memcpy(p, &b, sizeof b);
}

inline I16x8 Abs(I16x8 v) {
  const I16x8 m = v >> 15;
  return (v ^ m) - m;
}

// |r| of the residual r taken as a signed byte.
inline I16x8 ByteCost(I16x8 r) {
  return Abs(static_cast<I16x8>((r << 8)) >> 8);
}

inline I16x8 Select(I16x8 mask, I16x8 a, I16x8 b) {
  return (mask & a) | (~mask & b);
}

// |v| as a signed byte: the cost that the adaptive choice minimises.
inline unsigned Cost(std::uint8_t v) {
  const int s = static_cast<std::int8_t>(v);
  return static_cast<unsigned>(s < 0 ? -s : s);
}

inline std::uint8_t PaethPredict(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The four filters' residuals and costs for bytes [from, to) of a row, one byte at a time.
// Bytes before bpp have no left neighbour (a = c = 0).
void FilterTail(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bpp,
                std::size_t from, std::size_t to, std::uint8_t* const trial[5],
                std::uint64_t cost[5]) {
  for (std::size_t i = from; i < to; ++i) {
    const int x = row[i], b = prior[i];
    const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
    const auto put = [&](int f, int predicted) {
      const auto v = static_cast<std::uint8_t>(x - predicted);
      trial[f][i] = v;
      cost[f] += Cost(v);
    };
    put(1, a);
    put(2, b);
    put(3, (a + b) >> 1);
    put(4, PaethPredict(a, b, c));
  }
}

// Filters one row (n bytes, bpp bytes a pixel; prior is the row above, zeros for the first)
// four ways into trial[1..4] and writes the cheapest of the five, behind its filter byte, to
// dest. Ties go to the lower filter number.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
               std::uint8_t* const trial[5], std::uint8_t* dest) {
  // Costs live in locals: the byte pointers may alias anything, which would otherwise keep
  // the sums in memory.
  std::uint64_t cost[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < std::min(bpp, n); ++i)
    cost[0] += Cost(row[i]);
  FilterTail(row, prior, bpp, 0, std::min(bpp, n), trial, cost);
  // Lane sums stay below 2^15: at most 128 per step, flushed every 128 steps.
  I16x8 sum[5] = {};
  int steps = 0;
  const auto flush = [&] {
    for (int f = 0; f < 5; ++f) {
      for (int l = 0; l < 8; ++l)
        cost[f] += static_cast<std::uint16_t>(sum[f][l]);
      sum[f] = I16x8{};
    }
    steps = 0;
  };
  std::size_t i = bpp;
  for (; i + 8 <= n; i += 8) {
    const I16x8 x = Load8(row + i), a = Load8(row + i - bpp), b = Load8(prior + i),
                c = Load8(prior + i - bpp);
    const I16x8 pa = Abs(b - c), pb = Abs(a - c), pc = Abs(a + b - c - c);
    const I16x8 paeth = Select((pa <= pb) & (pa <= pc), a, Select(pb <= pc, b, c));
    const I16x8 r[5] = {x, x - a, x - b, x - ((a + b) >> 1), x - paeth};
    sum[0] += ByteCost(x);
    for (int f = 1; f < 5; ++f) {
      Store8(trial[f] + i, r[f]);
      sum[f] += ByteCost(r[f]);
    }
    if (++steps == 128) flush();
  }
  flush();
  for (std::size_t j = i; j < n; ++j)
    cost[0] += Cost(row[j]);
  FilterTail(row, prior, bpp, i, n, trial, cost);
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (cost[f] < cost[best]) best = f;
  dest[0] = static_cast<std::uint8_t>(best);
  std::memcpy(dest + 1, best == 0 ? row : trial[best], n);
}

// Whole pixels as words, ANDed without an early exit, so that the loop vectorises.
bool AllOpaque(std::span<const std::uint8_t> rgba) {
  std::uint8_t alpha = 255;
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    alpha &= rgba[i];
  return alpha == 255;
}

// RGBA to RGB for one row: four bytes copied per pixel, each overlapping the next; dest has
// one spare byte at its end.
void PackRgb(const std::uint8_t* src, std::size_t w, std::uint8_t* dest) {
  for (std::size_t x = 0; x < w; ++x)
    std::memcpy(dest + x * 3, src + x * 4, 4);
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
  std::vector<std::uint8_t> scratch(6 * n + 2);  // four trial rows, two packed rows
  std::uint8_t* const trial[5] = {nullptr, scratch.data(), scratch.data() + n,
                                  scratch.data() + 2 * n, scratch.data() + 3 * n};
  std::uint8_t* packed[2] = {scratch.data() + 4 * n, scratch.data() + 5 * n + 1};
  std::vector<std::uint8_t> zeros(n, 0);
  const std::uint8_t* prior = zeros.data();
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* src = rgba.data() + y * w * 4;
    const std::uint8_t* row = src;
    if (rgb) {
      PackRgb(src, w, packed[y & 1]);
      row = packed[y & 1];
    }
    std::uint8_t* dest = filtered.data() + y * (n + 1);
    FilterRow(row, prior, n, static_cast<std::size_t>(bpp), trial, dest);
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

  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const std::uint8_t ihdr[13] = {static_cast<std::uint8_t>(width >> 24),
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
  const std::uint8_t srgb = 0;  // perceptual rendering intent
  const std::size_t idats = (zn + kIdatChunk - 1) / kIdatChunk;

  PngEncoded out;
  out.bytes.resize(sizeof kSignature + ChunkWriter::Size(sizeof ihdr) + ChunkWriter::Size(1) + zn +
                   idats * ChunkWriter::Size(0) + ChunkWriter::Size(0));
  ChunkWriter png(out.bytes.data());
  png.Bytes(kSignature, sizeof kSignature);
  png.Chunk("IHDR", ihdr, sizeof ihdr);
  png.Chunk("sRGB", &srgb, 1);
  for (std::size_t at = 0; at < zn; at += kIdatChunk)
    png.Chunk("IDAT", z.data() + at, std::min(kIdatChunk, zn - at));
  png.Chunk("IEND", nullptr, 0);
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
