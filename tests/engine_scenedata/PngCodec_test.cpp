// PNG codec on bytes in memory: round trips, the colour types a PNG may have, truncated and
// corrupt data, and the size caps checked at the header.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/PngCodec.h"

namespace tvar {
namespace {

// Feeds the codec from three sources: noise textures encoded by EncodePng, a header built byte by
// byte with its own checksum, and files written by libpng in formats other than RGBA8. The tests
// then check either the exact pixels that come back or the reason given for a refusal. Error texts
// are matched by words such as "cap" and "truncated", which tell a refusal by size from a failure
// while reading pixels, so rewording those messages breaks tests here.
Texture Pattern(int w, int h) {
  Texture t(w, h);
  std::uint32_t x = 12345;
  for (auto& p : t.pixels) {
    x = x * 1103515245u + 12345u;
    // The low bits of this generator repeat after short cycles, so the byte is taken from bits 16
    // to 23. The fixed seed gives the same picture on every run.
    p = static_cast<std::uint8_t>(x >> 16);
  }
  return t;
}

// The CRC-32 that ends every PNG chunk, worked out bit by bit so that the hand-made header does
// not depend on the codec under test.
std::uint32_t Crc(const std::uint8_t* p, size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only when a one is shifted out.
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

// PNG integers are big-endian: 13 becomes 0, 0, 0, 13.
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8)
    v.push_back(static_cast<std::uint8_t>(x >> s));
}

// The signature and an IHDR chunk claiming w x h RGBA8, and nothing else: any attempt to read
// pixels would fail as truncated, so an error about the size shows the header was checked.
std::vector<std::uint8_t> HeaderOnly(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Put32(v, 13);
  // The chunk's CRC covers its type and data but not its length, so the start is noted after the
  // length: 4 + 13 = 17 bytes are summed.
  size_t typeAt = v.size();
  for (char c : {'I', 'H', 'D', 'R'})
    v.push_back(static_cast<std::uint8_t>(c));
  Put32(v, w);
  Put32(v, h);
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods, all 0.
  // With the two sizes this makes the 13 bytes promised above.
  for (std::uint8_t b : {8, 6, 0, 0, 0})
    v.push_back(b);
  Put32(v, Crc(v.data() + typeAt, v.size() - typeAt));
  return v;
}

// A PNG in another format, written through libpng's simplified API.
std::vector<std::uint8_t> WriteSimplified(int w, int h, png_uint_32 format, const void* pixels,
                                          const void* colormap = nullptr, int entries = 0) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = format;
  img.colormap_entries = static_cast<png_uint_32>(entries);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes and sets size
  // to the bytes really used, hence the resize after it.
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, colormap));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels, 0, colormap));
  out.resize(size);
  return out;
}

TEST(PngCodec, EncodeDecodeRoundTripKeepsEveryPixel) {
  for (int level : {0, 6, 9}) {
    for (auto [w, h] : {std::array{1, 1}, std::array{3, 2}, std::array{37, 61}}) {
      SCOPED_TRACE(testing::Message() << level << " " << w << "x" << h);
      Texture in = Pattern(w, h);
      PngEncoded enc = EncodePng(in, level);
      ASSERT_TRUE(enc.ok()) << enc.error;
      PngDecoded dec = DecodePng(enc.bytes);
      ASSERT_TRUE(dec) << dec.error;
      EXPECT_EQ(dec.image->width, w);
      EXPECT_EQ(dec.image->height, h);
      EXPECT_EQ(dec.image->pixels, in.pixels);
    }
  }
}

TEST(PngCodec, DecodesGreyPaletteAndSixteenBitIntoRgba) {
  {
    SCOPED_TRACE("grey 8-bit: opaque grey");
    const std::uint8_t grey[] = {0, 128, 255, 7};
    PngDecoded d = DecodePng(WriteSimplified(2, 2, PNG_FORMAT_GRAY, grey));
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(std::vector<std::uint8_t>(d.image->pixels.begin(), d.image->pixels.end()),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 7, 7,
                                         7, 255}));
  }
  {
    SCOPED_TRACE("palette with a transparent entry");
    // Pixels are indices into this map, four bytes an entry. The clear entry must keep its blue,
    // so index 1 comes out as 0, 0, 255, 0 and not as zeros.
    const std::uint8_t map[] = {255, 0, 0, 255, 0, 0, 255, 0};  // red opaque, blue clear
    const std::uint8_t idx[] = {0, 1, 1, 0};
    PngDecoded d = DecodePng(WriteSimplified(2, 2, PNG_FORMAT_RGBA_COLORMAP, idx, map, 2));
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(
        std::vector<std::uint8_t>(d.image->pixels.begin(), d.image->pixels.end()),
        (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 255}));
  }
  {
    SCOPED_TRACE("16-bit RGB: reduced to 8 bits, opaque");
    // Only the ends of the range are used: they reduce to 0 and 255 whatever gamma is applied to
    // the linear samples.
    const std::uint16_t rgb[] = {65535, 0, 65535};
    PngDecoded d = DecodePng(WriteSimplified(1, 1, PNG_FORMAT_LINEAR_RGB, rgb));
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(std::vector<std::uint8_t>(d.image->pixels.begin(), d.image->pixels.end()), (std::vector<std::uint8_t>{255, 0, 255, 255}));
  }
}

TEST(PngCodec, TruncatedOrCorruptDataIsAnErrorNotACrash) {
  PngEncoded enc = EncodePng(Pattern(16, 16));
  ASSERT_TRUE(enc.ok());
  const size_t n = enc.bytes.size();
  // The cuts fall on the format's edges: nothing, inside and just after the 8-byte signature,
  // inside IHDR, and at 33 right after it (8 + 25). IEND takes 12 bytes, so n - 13 also loses the
  // last byte of the chunk before it, and n - 1 only the last byte of the file.
  for (size_t cut :
       {size_t{0}, size_t{7}, size_t{8}, size_t{20}, size_t{33}, n / 2, n - 13, n - 1}) {
    SCOPED_TRACE(cut);
    std::vector<std::uint8_t> part(enc.bytes.begin(), enc.bytes.begin() + static_cast<long>(cut));
    PngDecoded d = DecodePng(part);
    EXPECT_FALSE(d);
    EXPECT_FALSE(d.error.empty());
  }
  std::vector<std::uint8_t> flipped = enc.bytes;
  flipped[n / 2] ^= 0x5a;  // inside the image data: its checksum no longer matches
  EXPECT_FALSE(DecodePng(flipped));
  std::vector<std::uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_EQ(DecodePng(notPng).error, "PNG: not a PNG file");
}

TEST(PngCodec, ImagesOverTheCapAreRefusedAtTheHeader) {
  // Each size strains the check differently: 60000 x 60000 is 3,600,000,000 pixels, more than a
  // signed 32-bit count holds, while 1 x 900000 has few pixels but one very long side.
  struct Case {
    std::uint32_t w, h;
  } cases[] = {{8000, 8000}, {60000, 60000}, {1, 900000}, {4097, 4097}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    PngDecoded d = DecodePng(HeaderOnly(c.w, c.h));
    EXPECT_FALSE(d);
    EXPECT_TRUE(d.error.find("cap") != std::string::npos ||
                d.error.find("limit") != std::string::npos)
        << d.error;
    EXPECT_EQ(d.error.find("truncated"), std::string::npos) << d.error;
  }
  // Within the caps, the same header-only file fails only when the pixels are read.
  PngDecoded small = DecodePng(HeaderOnly(64, 64));
  EXPECT_FALSE(small);
  EXPECT_NE(small.error.find("truncated"), std::string::npos) << small.error;
}

TEST(PngCodec, CallerLimitsApplyToDecodeAndEncode) {
  Texture t = Pattern(100, 100);
  PngEncoded enc = EncodePng(t);
  ASSERT_TRUE(enc.ok());
  PngLimits fewPixels;
  // The picture has 10,000 pixels and sides of 100, so each set of limits is broken by the one
  // field changed in it.
  fewPixels.maxPixels = 5000;
  PngLimits narrow;
  narrow.maxDimension = 50;
  EXPECT_FALSE(DecodePng(enc.bytes, fewPixels));
  EXPECT_FALSE(DecodePng(enc.bytes, narrow));
  EXPECT_FALSE(EncodePng(t, 6, fewPixels).ok());
  // The same bytes pass under the default limits, so the refusals above came from the limits and
  // not from the data.
  EXPECT_TRUE(DecodePng(enc.bytes));
}

TEST(PngCodec, EncodeRefusesImagesThatDoNotAddUp) {
  Texture empty;
  EXPECT_FALSE(EncodePng(empty).ok());
  Texture shortBuffer(4, 4);
  // A 4 x 4 RGBA image needs 64 bytes. The encoder must notice the mismatch before reading rows,
  // and hand back no partial output.
  shortBuffer.pixels.resize(10);
  PngEncoded e = EncodePng(shortBuffer);
  EXPECT_FALSE(e.ok());
  EXPECT_TRUE(e.bytes.empty());
  Texture huge;
  // Only 18,000 pixels in all, so it is the width that breaks the cap. The buffer is empty too,
  // and the "cap" error shows which check came first.
  huge.width = 9000;
  huge.height = 2;  // the pixels are never looked at: the size is refused first
  EXPECT_NE(EncodePng(huge).error.find("cap"), std::string::npos);
}

}  // namespace
}  // namespace tvar
