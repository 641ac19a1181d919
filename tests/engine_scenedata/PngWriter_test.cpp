// The libdeflate PNG writer: every image it writes reads back through libpng pixel for pixel,
// in the colour type it chose; rows get the filter that suits them; bad input is an error.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/PngWriter.h"

namespace tvar {
namespace {

enum class Fill { Noise, NoiseOpaque, Flat, Gradient, Stripes, Translucent };

Texture Make(int w, int h, Fill fill) {
  Texture t(w, h);
  std::uint32_t r = 987654321u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &t.pixels[(static_cast<size_t>(y) * w + x) * 4];
      for (int c = 0; c < 4; ++c) {
        r = r * 1664525u + 1013904223u;
        const auto noise = static_cast<std::uint8_t>(r >> 24);
        switch (fill) {
          case Fill::Noise:
            p[c] = noise;
            break;
          case Fill::NoiseOpaque:
            p[c] = c == 3 ? 255 : noise;
            break;
          case Fill::Flat:
            p[c] = c == 3 ? 255 : static_cast<std::uint8_t>(40 * (c + 1));
            break;
          case Fill::Gradient:
            p[c] = c == 3 ? 255 : static_cast<std::uint8_t>(x * (c + 1) + y * 3);
            break;
          case Fill::Stripes:
            p[c] = c == 3 ? 255 : ((x / 3 + y / 5) % 2 ? 230 : 20);
            break;
          case Fill::Translucent:
            p[c] = c == 3 ? static_cast<std::uint8_t>(x * 7) : 128;
            break;
        }
      }
    }
  return t;
}

struct Read {
  bool ok = false;
  std::string error;
  png_uint_32 format = 0;  // the file's own format, as libpng reports it
  Texture image;
};

// libpng's own reader (CRCs checked, every chunk parsed), into RGBA8.
Read ReadBack(const std::vector<std::uint8_t>& png) {
  Read r;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) {
    r.error = img.message;
    return r;
  }
  r.format = img.format;
  img.format = PNG_FORMAT_RGBA;
  r.image = Texture(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!png_image_finish_read(&img, nullptr, r.image.pixels.data(), 0, nullptr)) {
    r.error = img.message;
    return r;
  }
  r.ok = true;
  return r;
}

std::uint32_t Be32(const std::vector<std::uint8_t>& v, size_t at) {
  return std::uint32_t{v[at]} << 24 | std::uint32_t{v[at + 1]} << 16 |
         std::uint32_t{v[at + 2]} << 8 | v[at + 3];
}

struct Chunk {
  std::string type;
  size_t at = 0;  // of the data
  size_t size = 0;
};

std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t n = Be32(png, at);
    out.push_back({std::string(png.begin() + static_cast<long>(at) + 4,
                               png.begin() + static_cast<long>(at) + 8),
                   at + 8, n});
    at += 12 + n;
  }
  return out;
}

// The filter byte of every row, from the inflated IDAT stream.
std::vector<int> RowFilters(const std::vector<std::uint8_t>& png, int w, int h, int bpp) {
  std::vector<std::uint8_t> z;
  for (const Chunk& c : Chunks(png))
    if (c.type == "IDAT")
      z.insert(z.end(), png.begin() + static_cast<long>(c.at),
               png.begin() + static_cast<long>(c.at + c.size));
  const size_t stride = static_cast<size_t>(w) * bpp + 1;
  std::vector<std::uint8_t> raw(stride * h);
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK || n != raw.size()) return {};
  std::vector<int> filters;
  for (int y = 0; y < h; ++y)
    filters.push_back(raw[y * stride]);
  return filters;
}

TEST(PngWriter, ReadsBackThroughLibpngPixelForPixel) {
  struct Case {
    int w, h;
    Fill fill;
    int level;
    bool dropAlpha;
    png_uint_32 format;  // what the file must hold
  } cases[] = {
      {1, 1, Fill::Flat, 3, true, PNG_FORMAT_RGB},
      {1, 1, Fill::Noise, 3, true, PNG_FORMAT_RGBA},
      {3, 2, Fill::NoiseOpaque, 1, true, PNG_FORMAT_RGB},
      {17, 5, Fill::Gradient, 12, true, PNG_FORMAT_RGB},
      {64, 64, Fill::Noise, 1, true, PNG_FORMAT_RGBA},
      {64, 64, Fill::Stripes, 6, true, PNG_FORMAT_RGB},
      {64, 64, Fill::Stripes, 6, false, PNG_FORMAT_RGBA},
      {37, 9, Fill::Translucent, 3, true, PNG_FORMAT_RGBA},
      {1080, 7, Fill::Gradient, 3, true, PNG_FORMAT_RGB},
      {5, 300, Fill::NoiseOpaque, 9, true, PNG_FORMAT_RGB},
      {64, 64, Fill::Flat, 0, true, PNG_FORMAT_RGB},   // level clamped up to 1
      {64, 64, Fill::Flat, 99, true, PNG_FORMAT_RGB},  // and down to 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " fill " +
                 std::to_string(static_cast<int>(c.fill)) + " level " + std::to_string(c.level) +
                 (c.dropAlpha ? " drop" : " keep"));
    const Texture in = Make(c.w, c.h, c.fill);
    PngEncoded enc = WritePng(in, {.level = c.level, .dropOpaqueAlpha = c.dropAlpha});
    ASSERT_TRUE(enc.ok()) << enc.error;
    Read back = ReadBack(enc.bytes);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.image.width, c.w);
    EXPECT_EQ(back.image.height, c.h);
    EXPECT_TRUE(back.image.pixels == in.pixels);
  }
}

TEST(PngWriter, WritesTheChunksInOrderAndSplitsALargeImageData) {
  // 2 MiB of noise does not compress: the data needs more than one IDAT chunk.
  const Texture in = Make(1024, 512, Fill::Noise);
  PngEncoded enc = WritePng(in, {.level = 1});
  ASSERT_TRUE(enc.ok()) << enc.error;
  std::vector<Chunk> chunks = Chunks(enc.bytes);
  ASSERT_GE(chunks.size(), 5u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks[1].type, "sRGB");
  EXPECT_EQ(chunks.back().type, "IEND");
  size_t idat = 0;
  for (size_t i = 2; i + 1 < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].type, "IDAT");
    ++idat;
  }
  EXPECT_GE(idat, 2u);
  const Chunk& last = chunks.back();
  EXPECT_EQ(last.at + last.size + 4, enc.bytes.size());  // nothing after IEND's CRC
  Read back = ReadBack(enc.bytes);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.image.pixels == in.pixels);
}

TEST(PngWriter, ChoosesTheFilterPerRow) {
  // Each row is made so that one filter leaves (nearly) nothing; ties go to the lower filter.
  //   0 flat zero: every filter costs nothing, so none.
  //   1 a steep ramp: sub leaves a constant step (Paeth ties with it).
  //   2 row 1 again: up leaves zeros.
  //   3 the ramp on the left, flat 100 on the right: up suits the left and sub the right,
  //     Paeth both.
  //   4 flat 100 (whatever suits it).
  //   5 from 0, each pixel the mean of its left neighbour and the 100 above: average.
  //   6 noise, which must not disturb the rows around it.
  const int w = 40, h = 7;
  Texture t(w, h);
  for (int c = 0; c < 3; ++c) {
    int mean = 0;
    for (int x = 0; x < w; ++x) {
      auto at = [&](int y) -> std::uint8_t& { return t.pixels[(y * w + x) * 4 + c]; };
      at(0) = 0;
      at(1) = static_cast<std::uint8_t>(x * 6);
      at(2) = static_cast<std::uint8_t>(x * 6);
      at(3) = static_cast<std::uint8_t>(x < 20 ? x * 6 : 100);
      at(4) = 100;
      mean = (mean + 100) / 2;
      at(5) = static_cast<std::uint8_t>(x == 0 ? 0 : mean);
      at(6) = static_cast<std::uint8_t>((x * 7919 + c * 104729) % 251);
    }
  }
  for (int i = 3; i < w * h * 4; i += 4)
    t.pixels[i] = 255;
  PngEncoded enc = WritePng(t);
  ASSERT_TRUE(enc.ok()) << enc.error;
  std::vector<int> f = RowFilters(enc.bytes, w, h, 3);
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 1);
  EXPECT_EQ(f[2], 2);
  EXPECT_EQ(f[3], 4);
  EXPECT_EQ(f[5], 3);
  Read back = ReadBack(enc.bytes);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.image.pixels == t.pixels);
}

TEST(PngWriter, RefusesImagesItCannotWrite) {
  struct Case {
    const char* name;
    int w, h;
    size_t bytes;
    const char* says;
  } cases[] = {
      {"no width", 0, 4, 0, "empty"},
      {"no height", 4, 0, 0, "empty"},
      {"negative", -2, 4, 0, "empty"},
      {"short pixels", 4, 4, 4 * 4 * 4 - 1, "do not match"},
      {"long pixels", 4, 4, 4 * 4 * 4 + 4, "do not match"},
      {"too wide", 40000, 1, 40000 * 4, "limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> px(c.bytes, 255);
    PngEncoded enc = WritePng(c.w, c.h, px);
    EXPECT_FALSE(enc.ok());
    EXPECT_TRUE(enc.bytes.empty());
    EXPECT_NE(enc.error.find(c.says), std::string::npos) << enc.error;
  }
}

TEST(PngWriter, WritesTheSameBytesWhateverTheThreadCount) {
  // Large enough for several deflate pieces and filter bands, odd sides so that neither the
  // bands nor the pieces fall on a row; a flat image leaves pieces that end mid-byte at
  // different bit positions. Each file must be a valid zlib stream (inflate checks the
  // Adler-32 too) and read back through libpng.
  struct Case {
    int w, h;
    Fill fill;
    int level;
    int bpp;
  } cases[] = {
      {1001, 777, Fill::NoiseOpaque, 3, 3}, {997, 541, Fill::Translucent, 3, 4},
      {1083, 1235, Fill::Gradient, 1, 3},   {1111, 1001, Fill::Flat, 3, 3},
      {641, 1459, Fill::Stripes, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " fill " +
                 std::to_string(static_cast<int>(c.fill)));
    const Texture in = Make(c.w, c.h, c.fill);
    const PngEncoded one = WritePng(in, {.level = c.level, .threads = 1});
    ASSERT_TRUE(one.ok()) << one.error;
    EXPECT_EQ(RowFilters(one.bytes, c.w, c.h, c.bpp).size(), static_cast<size_t>(c.h));
    Read back = ReadBack(one.bytes);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_TRUE(back.image.pixels == in.pixels);
    for (int threads : {0, 2, 3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const PngEncoded many = WritePng(in, {.level = c.level, .threads = threads});
      ASSERT_TRUE(many.ok()) << many.error;
      EXPECT_TRUE(many.bytes == one.bytes);
    }
  }
}

TEST(PngWriter, WorkersEncodingAtOnceGetTheSameBytes) {
  // Large enough that each call filters and deflates on threads of its own.
  const Texture in = Make(1001, 900, Fill::Gradient);
  const std::vector<std::uint8_t> alone = WritePng(in).bytes;
  ASSERT_FALSE(alone.empty());
  std::vector<std::vector<std::uint8_t>> got(4);
  std::vector<std::thread> workers;
  for (auto& g : got)
    workers.emplace_back([&in, &g] { g = WritePng(in).bytes; });
  for (auto& w : workers)
    w.join();
  for (const auto& g : got)
    EXPECT_TRUE(g == alone);
}

}  // namespace
}  // namespace tvar
