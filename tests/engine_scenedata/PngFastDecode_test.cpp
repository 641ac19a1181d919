// The decoder's fast path: what it decodes comes out as libpng decodes it, for every row
// filter and both pixel formats it takes; whatever else it is given it declines, and DecodePng
// then says what libpng says.

#include "engine/PngFastDecode.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PngCodec.h"

namespace tvar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Smooth gradients with noise: every filter has something to predict, none predicts it all.
Texture Picture(int w, int h) {
  Texture t(w, h);
  std::uint32_t seed = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      std::uint8_t* p = t.pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 3 + (seed >> 28));
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x ^ y) + (seed >> 29));
      p[3] = static_cast<std::uint8_t>(255 - x);
    }
  return t;
}

void Put32(Bytes& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8)
    v.push_back(static_cast<std::uint8_t>(x >> s));
}

void Chunk(Bytes& png, const char* type, const Bytes& body) {
  Put32(png, static_cast<std::uint32_t>(body.size()));
  const size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  Put32(png,
        static_cast<std::uint32_t>(crc32(0, png.data() + at, static_cast<uInt>(png.size() - at))));
}

Bytes Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colour,
           std::uint8_t interlace = 0) {
  Bytes b;
  Put32(b, w);
  Put32(b, h);
  for (std::uint8_t v : {depth, colour, std::uint8_t{0}, std::uint8_t{0}, interlace})
    b.push_back(v);
  return b;
}

Bytes Deflate(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  EXPECT_EQ(compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(n);
  return out;
}

// An RGBA8 file by hand: rows of w pixels, each after a filter byte of `filter` (the bytes are
// stored as they are, so a filter other than 0 just gives other pixels).
struct Hand {
  std::uint32_t w = 3, h = 2;
  std::uint8_t colour = 6, filter = 0;
  std::vector<std::pair<std::string, Bytes>> beforeIdat, betweenIdat, afterIdat;
  size_t idatParts = 1;
  Bytes extraRaw;  // appended to the image data before deflating

  Bytes Raw() const {
    const size_t bpp = colour == 6 ? 4 : 3;
    Bytes raw;
    for (std::uint32_t y = 0; y < h; ++y) {
      raw.push_back(filter);
      for (size_t x = 0; x < w * bpp; ++x)
        raw.push_back(static_cast<std::uint8_t>(x * 7 + y * 13));
    }
    raw.insert(raw.end(), extraRaw.begin(), extraRaw.end());
    return raw;
  }
  Bytes Png() const {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Chunk(png, "IHDR", Ihdr(w, h, 8, colour));
    for (auto& [t, b] : beforeIdat)
      Chunk(png, t.c_str(), b);
    const Bytes z = Deflate(Raw());
    const size_t step = (z.size() + idatParts - 1) / idatParts;
    for (size_t at = 0; at < z.size(); at += step) {
      if (at > 0)
        for (auto& [t, b] : betweenIdat)
          Chunk(png, t.c_str(), b);
      Chunk(png, "IDAT",
            Bytes(z.begin() + static_cast<long>(at),
                  z.begin() + static_cast<long>(std::min(z.size(), at + step))));
    }
    for (auto& [t, b] : afterIdat)
      Chunk(png, t.c_str(), b);
    Chunk(png, "IEND", {});
    return png;
  }
};

// An RGB file through libpng's simplified writer (which picks its own filters).
Bytes RgbPng(const Texture& rgba) {
  std::vector<std::uint8_t> rgb;
  for (size_t i = 0; i < rgba.pixels.size(); i += 4)
    rgb.insert(rgb.end(), rgba.pixels.begin() + static_cast<long>(i),
               rgba.pixels.begin() + static_cast<long>(i) + 3);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(rgba.width);
  img.height = static_cast<png_uint_32>(rgba.height);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), 0, nullptr));
  out.resize(size);
  return out;
}

void ExpectFastMatchesLibpng(const Bytes& png) {
  Texture fast;
  ASSERT_TRUE(detail::DecodePngFast(png, {}, &fast));
  PngDecoded slow = detail::DecodePngWithLibpng(png);
  ASSERT_TRUE(slow) << slow.error;
  EXPECT_EQ(fast.width, slow.image->width);
  EXPECT_EQ(fast.height, slow.image->height);
  EXPECT_EQ(fast.pixels, slow.image->pixels);
}

TEST(PngFastDecode, DecodesEveryRowFilterAsLibpngDoes) {
  const struct {
    PngRowFilter filter;
    const char* name;
  } filters[] = {{PngRowFilter::Adaptive, "adaptive"}, {PngRowFilter::None, "none"},
                 {PngRowFilter::Sub, "sub"},           {PngRowFilter::Up, "up"},
                 {PngRowFilter::Average, "average"},   {PngRowFilter::Paeth, "paeth"}};
  // 1 x 1 and one row or column (no row above, no pixel to the left), an odd width, and one
  // large enough that libpng writes its data in several IDAT chunks.
  const int sizes[][2] = {{1, 1}, {7, 1}, {1, 9}, {37, 23}, {300, 200}};
  for (auto& f : filters)
    for (auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << f.name << " " << s[0] << "x" << s[1]);
      const Texture in = Picture(s[0], s[1]);
      PngEncoded enc = EncodePng(in, PngEncodeOptions{9, f.filter});
      ASSERT_TRUE(enc.ok()) << enc.error;
      ExpectFastMatchesLibpng(enc.bytes);
      PngDecoded d = DecodePng(enc.bytes);
      ASSERT_TRUE(d) << d.error;
      EXPECT_EQ(d.image->pixels, in.pixels);
    }
}

TEST(PngFastDecode, DecodesRgbAsOpaqueRgba) {
  for (auto& s : {std::pair{1, 1}, std::pair{5, 3}, std::pair{120, 90}}) {
    SCOPED_TRACE(testing::Message() << s.first << "x" << s.second);
    Texture in = Picture(s.first, s.second);
    const Bytes png = RgbPng(in);
    ExpectFastMatchesLibpng(png);
    PngDecoded d = DecodePng(png);
    ASSERT_TRUE(d) << d.error;
    for (size_t i = 0; i < in.pixels.size(); ++i)
      ASSERT_EQ(d.image->pixels[i], i % 4 == 3 ? 255 : in.pixels[i]) << i;
  }
}

TEST(PngFastDecode, TakesSplitDataAndSkipsAncillaryChunks) {
  Hand split;
  split.w = 40;
  split.h = 30;
  split.filter = 1;
  split.idatParts = 5;
  split.beforeIdat = {{"gAMA", {0, 1, 0x86, 0xa0}}, {"tEXt", {'a', 0, 'b'}}};
  split.afterIdat = {{"tIME", {7, 0xea, 12, 24, 0, 0, 0}}};
  ExpectFastMatchesLibpng(split.Png());
}

// Everything the fast path does not take: it declines, and DecodePng's answer (an image or
// an error, and which) is libpng's.
TEST(PngFastDecode, DeclinesTheRestAndLibpngDecides) {
  struct Case {
    const char* name;
    Bytes png;
  };
  std::vector<Case> cases;
  auto hand = [&](const char* name, auto edit) {
    Hand h;
    edit(h);
    cases.push_back({name, h.Png()});
  };
  hand("filter type 5", [](Hand& h) { h.filter = 5; });
  hand("image data a byte too long", [](Hand& h) { h.extraRaw = {0}; });
  hand("image data split by another chunk", [](Hand& h) {
    h.idatParts = 2;
    h.betweenIdat = {{"tEXt", {'k', 0, 'v'}}};
  });
  hand("a transparency key", [](Hand& h) {
    h.colour = 2;
    h.beforeIdat = {{"tRNS", {0, 1, 0, 2, 0, 3}}};
  });
  hand("a suggested palette", [](Hand& h) {
    h.colour = 2;
    h.beforeIdat = {{"PLTE", {1, 2, 3}}};
  });
  hand("an unknown critical chunk", [](Hand& h) { h.beforeIdat = {{"ZZZZ", {1}}}; });
  {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Chunk(png, "IHDR", Ihdr(2, 2, 8, 6, /*interlace=*/1));
    Chunk(png, "IDAT", Deflate(Bytes(40, 0)));
    Chunk(png, "IEND", {});
    cases.push_back({"interlaced", png});
  }
  {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Chunk(png, "IHDR", Ihdr(2, 2, 16, 6));
    Chunk(png, "IDAT", Deflate(Bytes(2 * (1 + 16), 9)));
    Chunk(png, "IEND", {});
    cases.push_back({"16 bits", png});
  }
  const Bytes good = EncodePng(Picture(30, 20), PngEncodeOptions{9, PngRowFilter::Sub}).bytes;
  const size_t n = good.size();
  for (size_t cut : {size_t{8}, size_t{30}, size_t{40}, n / 2, n - 12, n - 1}) {
    Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
    cases.push_back({"cut short", part});
  }
  {
    Bytes flipped = good;
    flipped[n / 2] ^= 0x5a;  // in the image data: its chunk's CRC no longer matches
    cases.push_back({"a flipped byte", flipped});
  }
  {
    Bytes noEnd(good.begin(), good.end() - 12);  // without IEND
    cases.push_back({"no IEND", noEnd});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture unused;
    EXPECT_FALSE(detail::DecodePngFast(c.png, {}, &unused));
    PngDecoded viaDecode = DecodePng(c.png);
    PngDecoded viaLibpng = detail::DecodePngWithLibpng(c.png);
    EXPECT_EQ(static_cast<bool>(viaDecode), static_cast<bool>(viaLibpng));
    EXPECT_EQ(viaDecode.error, viaLibpng.error);
    if (viaDecode && viaLibpng) {
      EXPECT_EQ(viaDecode.image->pixels, viaLibpng.image->pixels);
    }
  }
}

TEST(PngFastDecode, LeavesTheCapsToTheCaller) {
  const Bytes png = EncodePng(Picture(100, 10)).bytes;
  PngLimits narrow;
  narrow.maxDimension = 50;
  Texture out;
  EXPECT_FALSE(detail::DecodePngFast(png, narrow, &out));
  EXPECT_EQ(out.width, 0);
  PngDecoded d = DecodePng(png, narrow);
  EXPECT_FALSE(d);
  EXPECT_NE(d.error.find("cap"), std::string::npos) << d.error;
}

}  // namespace
}  // namespace tvar
