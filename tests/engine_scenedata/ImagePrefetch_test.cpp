// Images decoded ahead on workers: each file's result is what a direct read gives, taken once.
#include "engine/ImagePrefetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PngWriter.h"
#include "tests/support/TempDir.h"

namespace tvar {
namespace {

// Writes small PNG files to a temporary directory, starts a prefetch over their paths and compares
// each taken result with a direct ReadPngFile of the same path. The path string is the key
// throughout: what goes to Start is what Take is asked for. The second test takes nothing, leaving
// all cleanup to the destructor.
TEST(ImagePrefetch, GivesWhatADirectReadGivesOncePerFile) {
  test::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 9; ++i) {
    Texture t(10 + i, 7);
    // The product wraps at 256, so file 0 is all zeros and file 3 holds 0, 3, 6 and so on; with
    // the differing widths, a result handed out for the wrong path shows up.
    for (size_t k = 0; k < t.pixels.size(); ++k)
      t.pixels[k] = static_cast<std::uint8_t>(k * i);
    PngEncoded png = WritePng(t);
    ASSERT_TRUE(png.ok()) << png.error;
    files.push_back(dir.Write("i" + std::to_string(i) + ".png",
                              std::string(png.bytes.begin(), png.bytes.end())));
  }
  // A failed read must also arrive as a result: Take has to return a value for these two, carrying
  // the same error text as the direct read.
  files.push_back(dir.Path() + "/missing.png");
  files.push_back(dir.Write("bad.png", "not a png"));
  ImagePrefetch prefetch;
  prefetch.Start(files, 3);
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    std::optional<PngDecoded> ahead = prefetch.Take(f);
    ASSERT_TRUE(ahead.has_value());
    PngDecoded direct = ReadPngFile(f);
    EXPECT_EQ(static_cast<bool>(*ahead), static_cast<bool>(direct));
    EXPECT_EQ(ahead->error, direct.error);
    if (direct) {
      EXPECT_EQ(ahead->image->pixels, direct.image->pixels);
    }
    EXPECT_FALSE(prefetch.Take(f).has_value());  // taken
  }
  EXPECT_FALSE(prefetch.Take(dir.Path() + "/never-given.png").has_value());
}

TEST(ImagePrefetch, ResultsNeverTakenAreFreedAfterTheWorkersEnd) {
  test::TempDir dir;
  Texture t(64, 64);
  PngEncoded png = WritePng(t);
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i)
    files.push_back(dir.Write("a" + std::to_string(i) + ".png",
                              std::string(png.bytes.begin(), png.bytes.end())));
  // Declared after dir, so it is destroyed first, while dir still exists.
  ImagePrefetch prefetch;
  prefetch.Start(files, 4);
  // Checked straight after Start, so the count must be 20 however far the workers have got.
  EXPECT_EQ(prefetch.Count(), 20u);
  // Destroyed with every result still waiting: no leak, no crash (the sanitizer build checks).
}

}  // namespace
}  // namespace tvar
