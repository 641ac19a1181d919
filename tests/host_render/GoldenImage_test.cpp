// The golden comparison itself: tolerance per channel, the allowed fraction of differing
// pixels, size mismatches, and the actual and diff images written on failure.
#include "tests/host_render/GoldenImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/PngCodec.h"
#include "tests/host_render/RenderFixtures.h"

namespace tvar::testing {
namespace {

TEST(GoldenImage, CountsPixelsBeyondTheTolerance) {
  Texture a = Solid(10, 10, 100, 100, 100);
  Texture b = a;
  // Exactly at the limit: a delta of 8 is not greater than 8, so pixel 0 is not counted and turns
  // grey in the diff.
  b.pixels[0] = 108;  // within 8
  b.pixels[5] = 120;  // pixel 1, green off by 20
  // Byte 43 is 10 * 4 + 3, which shows that alpha counts like the colour channels; this pixel also
  // sets the largest delta.
  b.pixels[43] = 0;   // pixel 10, alpha off by 255
  Texture diff;
  ImageDifference d = CompareImages(a, b, 8, &diff);
  EXPECT_TRUE(d.sizeMatches);
  EXPECT_EQ(d.differing, 2);
  EXPECT_EQ(d.maxChannelDelta, 255);
  EXPECT_DOUBLE_EQ(d.Fraction(b), 0.02);
  EXPECT_EQ(PixelAt(diff, 1, 0).r, 255);
  EXPECT_EQ(PixelAt(diff, 1, 0).g, 0);
  EXPECT_EQ(PixelAt(diff, 0, 0).r, PixelAt(diff, 0, 0).g);  // faded copy where it matches
  EXPECT_FALSE(CompareImages(a, Solid(10, 9, 0, 0, 0), 8).sizeMatches);
}

TEST(GoldenImage, FailsWithThePathsOfTheActualAndDiffImages) {
  // When rebaselining, MatchesGolden writes its input over the golden and succeeds, so the
  // failures expected below could not occur.
  if (Rebaselining()) GTEST_SKIP() << "rebaselining";
  const auto dir =
      std::filesystem::temp_directory_path() / ("tvar_golden_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Texture golden = Solid(20, 20, 10, 20, 30);
  PngEncoded png = EncodePng(golden);
  ASSERT_TRUE(png.ok()) << png.error;
  // The temporary stream closes at the end of this statement, so the PNG is complete before
  // MatchesGolden reads it.
  std::ofstream(dir / "square.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.bytes.data()),
             static_cast<std::streamsize>(png.bytes.size()));

  EXPECT_TRUE(MatchesGolden(golden, "square", {}, dir.string()));
  Texture one = golden;  // one pixel of 400 differs: 0.25 %
  one.pixels[0] = 200;
  // The red delta of 190 is beyond 8 in both calls, so the fraction alone decides: 0.0025 is above
  // 0.001 but below 0.01.
  EXPECT_FALSE(MatchesGolden(one, "square", {8, 0.001}, dir.string()));
  EXPECT_TRUE(MatchesGolden(one, "square", {8, 0.01}, dir.string()));

  ::testing::AssertionResult r = MatchesGolden(one, "square", {8, 0.0}, dir.string());
  ASSERT_FALSE(r);
  const std::string message = r.message();
  const std::string actual = GoldenOutputDir() + "/square.actual.png";
  const std::string diffPath = GoldenOutputDir() + "/square.diff.png";
  EXPECT_NE(message.find(actual), std::string::npos) << message;
  EXPECT_NE(message.find(diffPath), std::string::npos) << message;
  PngDecoded written = ReadPngFile(actual);
  ASSERT_TRUE(written) << written.error;
  EXPECT_EQ(PixelAt(*written.image, 0, 0).r, 200);
  EXPECT_TRUE(std::filesystem::exists(diffPath));

  // With no such PNG in the folder this takes the unreadable-golden branch, which writes
  // missing.actual.png into GoldenOutputDir() rather than into dir.
  EXPECT_FALSE(MatchesGolden(one, "missing", {}, dir.string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tvar::testing
