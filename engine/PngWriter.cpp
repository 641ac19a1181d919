#include "engine/PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/Processors.h"

namespace tvar {

namespace {

// Keeps every size computation below well inside size_t and PNG's 31-bit fields.
constexpr int kMaxSide = 1 << 15;
// IDAT chunks are split at this size; readers accept any split, and a bounded chunk keeps a
// streaming reader's buffer small.
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;
// The filtered image is deflated in pieces of this size, on several threads, each piece with
// no history from the one before (a few hundred bytes each on a full-size frame). Fixed, so
// that the bytes written do not depend on the thread count.
constexpr std::size_t kPiece = std::size_t{1} << 20;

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

// Filters rows [from, to) of the image into their places in filtered (n + 1 bytes a row).
// Each row's filter choice depends only on the source rows y and y - 1, so bands filtered on
// different threads give the same bytes as one pass. Thread: any; its scratch is its own.
void FilterBand(std::span<const std::uint8_t> rgba, std::size_t w, bool rgb, std::size_t from,
                std::size_t to, std::uint8_t* filtered) {
  const std::size_t bpp = rgb ? 3 : 4, n = w * bpp;
  std::vector<std::uint8_t> scratch(7 * n + 3);  // four trial rows, three packed rows, zeros
  std::uint8_t* const trial[5] = {nullptr, scratch.data(), scratch.data() + n,
                                  scratch.data() + 2 * n, scratch.data() + 3 * n};
  std::uint8_t* packed[2] = {scratch.data() + 4 * n, scratch.data() + 5 * n + 1};
  const std::uint8_t* prior = scratch.data() + 6 * n + 2;  // zeros above the first row
  if (from > 0) {
    const std::uint8_t* above = rgba.data() + (from - 1) * w * 4;
    if (rgb) {
      PackRgb(above, w, packed[(from - 1) & 1]);
      prior = packed[(from - 1) & 1];
    } else {
      prior = above;
    }
  }
  for (std::size_t y = from; y < to; ++y) {
    const std::uint8_t* src = rgba.data() + y * w * 4;
    const std::uint8_t* row = src;
    if (rgb) {
      PackRgb(src, w, packed[y & 1]);
      row = packed[y & 1];
    }
    FilterRow(row, prior, n, bpp, trial, filtered + y * (n + 1));
    prior = row;
  }
}

// How many threads filter and compress: the caller's count if set, else up to kAutoThreads,
// one for each kPiece of filtered bytes (a small image stays on the calling thread), and one
// processor fewer than this process may use: photos and saved frames are written while
// frames go on, and on two processors a second encoding thread would take the frame
// thread's.
int WorkThreads(int requested, std::size_t filteredBytes) {
  if (requested > 0) return requested;
  constexpr int kAutoThreads = 4;
  const unsigned spare = UsableProcessors() - 1;
  const std::size_t pieces = (filteredBytes + kPiece - 1) / kPiece;
  return static_cast<int>(
      std::clamp<std::size_t>(std::min<std::size_t>(pieces, spare), 1, kAutoThreads));
}

// Runs work(0 .. threads - 1), work(0) on the calling thread, and rethrows the first exception
// any of them threw once all have finished.
template <typename Work>
void RunOnThreads(int threads, const Work& work) {
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto run = [&](int t) {
    try {
      work(t);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(std::max(0, threads - 1)));
  for (int t = 1; t < threads; ++t)
    workers.emplace_back(run, t);
  run(0);
  for (std::thread& worker : workers)
    worker.join();
  if (failure) std::rethrow_exception(failure);
}

// Deflates one piece of the filtered image into out, as raw deflate blocks that continue the
// stream: libdeflate ends every stream with a final block, so for a piece that is not the last
// zlib's inflate walks the blocks (Z_BLOCK stops at each boundary) to find the final block's
// header bit and clear it, and an empty stored block then brings the piece to a byte boundary
// for the next one. The walk also checks the piece inflates back to its input's length.
// Returns false if it does not.
bool CompressPiece(libdeflate_compressor* compressor, const std::uint8_t* in, std::size_t n,
                   bool last, std::vector<std::uint8_t>& out) {
  out.resize(libdeflate_deflate_compress_bound(compressor, n) + 6);
  const std::size_t zn = libdeflate_deflate_compress(compressor, in, n, out.data(), out.size());
  if (zn == 0) return false;
  out.resize(zn);
  if (last) return true;

  z_stream strm{};
  if (inflateInit2(&strm, -15) != Z_OK) throw std::bad_alloc();
  std::vector<std::uint8_t> junk(std::size_t{1} << 16);
  strm.next_in = out.data();
  strm.avail_in = static_cast<uInt>(out.size());
  std::size_t headerByte = 0, inflated = 0;
  unsigned headerBit = 1;  // the first block's header starts the piece
  int endUnused = -1;      // bits left unused in the final block's last byte
  int ret = Z_OK;
  while (ret == Z_OK) {
    strm.next_out = junk.data();
    strm.avail_out = static_cast<uInt>(junk.size());
    ret = inflate(&strm, Z_BLOCK);
    inflated += junk.size() - strm.avail_out;
    if (ret != Z_OK || !(strm.data_type & 128)) continue;
    const int unused = strm.data_type & 7;
    if (strm.data_type & 64) {
      // The final block's end, the stream's (the next call skips these bits, and says 0).
      endUnused = unused;
    } else {
      // The end of another block: the next header starts after the bits used of the last byte.
      const auto used = static_cast<std::size_t>(strm.next_in - out.data());
      if (unused != 0) {
        headerByte = used - 1;
        headerBit = 0x100u >> unused;
      } else {
        headerByte = used;
        headerBit = 1;
      }
    }
  }
  const auto used = static_cast<std::size_t>(strm.next_in - out.data());
  inflateEnd(&strm);
  if (ret != Z_STREAM_END || endUnused < 0 || used != out.size() || inflated != n) return false;
  const int unused = endUnused;
  out[headerByte] &= static_cast<std::uint8_t>(~headerBit);
  // The stored block's three header bits (not final, type 0) go after the last bit used, in
  // the unused bits of the last byte if they fit; then LEN 0 and its complement.
  out.back() &= static_cast<std::uint8_t>((0x100u >> unused) - 1);
  if (unused < 3) out.push_back(0);
  for (const std::uint8_t b : {0x00, 0x00, 0xff, 0xff})
    out.push_back(b);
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
  const int threads = WorkThreads(options.threads, filtered.size());
  const std::size_t band =
      (h + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
  RunOnThreads(threads, [&](int t) {
    const std::size_t from = std::min(h, band * static_cast<std::size_t>(t));
    FilterBand(rgba, w, rgb, from, std::min(h, from + band), filtered.data());
  });

  // The zlib stream: its header, the pieces' deflate data end to end, the Adler-32 of it all.
  const int level = std::clamp(options.level, 1, 12);
  const std::size_t pieces = (filtered.size() + kPiece - 1) / kPiece;
  std::vector<std::vector<std::uint8_t>> deflated(pieces);
  std::atomic<std::size_t> nextPiece{0};
  std::atomic<bool> failed{false};
  RunOnThreads(std::min<int>(threads, static_cast<int>(pieces)), [&](int) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(level));
    if (!compressor) throw std::bad_alloc();
    for (std::size_t i; (i = nextPiece++) < pieces && !failed;) {
      const std::size_t at = i * kPiece, len = std::min(kPiece, filtered.size() - at);
      if (!CompressPiece(compressor.get(), filtered.data() + at, len, i + 1 == pieces, deflated[i]))
        failed = true;
    }
  });
  if (failed) return Fail("the compressed image did not check");
  const std::uint32_t adler = libdeflate_adler32(1, filtered.data(), filtered.size());
  filtered = {};
  std::size_t zn = 6;
  for (const std::vector<std::uint8_t>& d : deflated)
    zn += d.size();
  std::vector<std::uint8_t> z;
  z.reserve(zn);
  // CMF: deflate with a 32 KiB window; FLG: the level hint as libdeflate writes it, and the
  // check bits that make the pair a multiple of 31.
  const unsigned cmf = 0x78, hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned flg = (hint << 6) + (31 - ((cmf << 8) + (hint << 6)) % 31) % 31;
  z.push_back(static_cast<std::uint8_t>(cmf));
  z.push_back(static_cast<std::uint8_t>(flg));
  for (std::vector<std::uint8_t>& d : deflated) {
    z.insert(z.end(), d.begin(), d.end());
    d = {};
  }
  for (int shift = 24; shift >= 0; shift -= 8)
    z.push_back(static_cast<std::uint8_t>(adler >> shift));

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
