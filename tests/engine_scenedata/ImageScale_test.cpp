// The box filter that scales a photo down to the size it is shown at: every texel of the
// result averages exactly the source it covers, fractional edges by their share.

#include "engine/ImageScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tvar {
namespace {

// A w x h texture whose red channel holds the given values (row by row); green the same,
// blue 0, alpha 255.
Texture Grey(int w, int h, const std::vector<int>& values) {
  Texture t(w, h);
  t.name = "photo";
  for (std::size_t i = 0; i < values.size(); ++i) {
    t.pixels[i * 4 + 0] = static_cast<std::uint8_t>(values[i]);
    t.pixels[i * 4 + 1] = static_cast<std::uint8_t>(values[i]);
    t.pixels[i * 4 + 2] = 0;
    t.pixels[i * 4 + 3] = 255;
  }
  return t;
}

std::vector<int> Reds(const Texture& t) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 3 < t.pixels.size(); i += 4) {
    EXPECT_EQ(t.pixels[i + 1], t.pixels[i]) << "channels are filtered alike";
    EXPECT_EQ(t.pixels[i + 2], 0);
    EXPECT_EQ(t.pixels[i + 3], 255) << "an opaque photo stays opaque";
    out.push_back(t.pixels[i]);
  }
  return out;
}

TEST(ImageScale, AveragesWhatEachTexelCovers) {
  struct Case {
    std::string what;
    int w, h;
    std::vector<int> source;
    int toW, toH;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"halved: 2 x 2 blocks", 4, 2, {0, 100, 200, 250, 40, 60, 0, 50}, 2, 1, {50, 125}},
      {"3 to 2: the middle texel split", 3, 1, {30, 90, 210}, 2, 1, {50, 170}},
      {"rows only", 1, 4, {0, 40, 80, 120}, 1, 2, {20, 100}},
      {"the same size is a copy", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {"larger is clamped to the source", 2, 1, {7, 9}, 5, 3, {7, 9}},
      {"to one texel: the mean", 2, 2, {10, 20, 30, 40}, 1, 1, {25}},
      {"zero is clamped to one", 2, 1, {10, 30}, 0, 0, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Texture out = ScaleDownBox(Grey(c.w, c.h, c.source), c.toW, c.toH);
    EXPECT_EQ(out.width * out.height, static_cast<int>(c.expected.size()));
    EXPECT_EQ(Reds(out), c.expected);
    EXPECT_EQ(out.name, "photo");
  }
}

TEST(ImageScale, AFrameToItsShownSizeKeepsAnEdgeSharp) {
  // A frame-sized photo to the share panel's size (1080 x 2340 to 600 x 1300, a 1.8 ratio):
  // a vertical edge between black and white becomes at most one texel of grey.
  Texture frame(1080, 2340);
  for (int y = 0; y < 2340; ++y)
    for (int x = 0; x < 1080; ++x) {
      std::uint8_t* p = frame.pixels.data() + (static_cast<std::size_t>(y) * 1080 + x) * 4;
      p[0] = p[1] = p[2] = x < 540 ? 0 : 255;
      p[3] = 255;
    }
  const Texture out = ScaleDownBox(frame, 600, 1300);
  ASSERT_EQ(out.width, 600);
  ASSERT_EQ(out.height, 1300);
  for (int y : {0, 650, 1299}) {
    SCOPED_TRACE(y);
    const std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(y) * 600 * 4;
    EXPECT_EQ(row[299 * 4], 0);
    EXPECT_EQ(row[300 * 4], 255);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[599 * 4], 255);
  }
}

TEST(ImageScale, NoPixelsGiveAnEmptyTexture) {
  Texture none;
  Texture out = ScaleDownBox(none, 10, 10);
  EXPECT_EQ(out.width, 0);
  EXPECT_TRUE(out.pixels.empty());
  Texture truncated(4, 4);
  truncated.pixels.resize(8);  // fewer pixels than its size says
  EXPECT_TRUE(ScaleDownBox(truncated, 2, 2).pixels.empty());
}

}  // namespace
}  // namespace tvar
