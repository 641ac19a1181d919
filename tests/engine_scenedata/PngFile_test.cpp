// PNG files on disk: a file written by the test decodes to the same pixels; missing, truncated
// and oversized files are errors.

#include <gtest/gtest.h>

#include <string>

#include "engine/PngCodec.h"
#include "tests/support/TempDir.h"

namespace tvar {
namespace {

// Each channel follows its own rule, so swapped channels, rows or columns change the result: pixel
// (5, 3) is 20, 12, 6, 250. Alpha varies with x, so a round trip that forces it opaque fails the
// comparison.
Texture Gradient(int w, int h) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &t.pixels[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 4);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = static_cast<std::uint8_t>(255 - x);
    }
  return t;
}

std::string AsString(const std::vector<std::uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

TEST(PngFile, AFileWrittenHereReadsBackPixelForPixel) {
  test::TempDir dir;
  Texture in = Gradient(64, 40);
  PngEncoded enc = EncodePng(in);
  ASSERT_TRUE(enc.ok());
  std::string path = dir.Write("img/gradient.png", AsString(enc.bytes));
  PngDecoded d = ReadPngFile(path);
  ASSERT_TRUE(d) << d.error;
  EXPECT_EQ(d.image->width, 64);
  EXPECT_EQ(d.image->height, 40);
  EXPECT_EQ(d.image->pixels, in.pixels);
}

TEST(PngFile, MissingTruncatedAndOversizedFilesAreErrors) {
  test::TempDir dir;
  PngEncoded enc = EncodePng(Gradient(32, 32));
  ASSERT_TRUE(enc.ok());
  EXPECT_NE(ReadPngFile(dir.Path() + "/none.png").error.find("cannot open"), std::string::npos);
  // Keeping the first half leaves the start of the file intact, so the expected complaint is that
  // the data runs out, not that the file is something other than a PNG.
  std::string cut = dir.Write("cut.png", AsString(enc.bytes).substr(0, enc.bytes.size() / 2));
  PngDecoded d = ReadPngFile(cut);
  EXPECT_FALSE(d);
  EXPECT_NE(d.error.find("truncated"), std::string::npos) << d.error;
  PngLimits tiny;
  // One byte below the real size is the largest cap that must still refuse the file. Reading the
  // same path again with the default limits shows that the cap alone caused the refusal.
  tiny.maxFileBytes = enc.bytes.size() - 1;
  std::string whole = dir.Write("whole.png", AsString(enc.bytes));
  EXPECT_NE(ReadPngFile(whole, tiny).error.find("size cap"), std::string::npos);
  EXPECT_TRUE(ReadPngFile(whole));
}

}  // namespace
}  // namespace tvar
