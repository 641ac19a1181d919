#pragma once
// Golden-image comparison for rendering tests. A golden is a PNG under tests/host_render/golden
// (or another folder given per call). The comparison allows a per-channel difference and a
// small fraction of pixels beyond it, since software rasterisers differ in the last bits.
//
// With TVAR_REBASELINE=1 in the environment, the actual image is written as the new golden
// and the comparison passes (scripts/rebaseline-goldens runs the tests that way). On a
// mismatch, the actual image and a diff image (differing pixels red over a faded copy) are
// written into the build tree and their paths are part of the failure message.

#include <gtest/gtest.h>

#include <string>

#include "engine/Texture.h"

namespace tvar::testing {

struct GoldenTolerance {
  int perChannel = 8;                   // 0..255
  double maxDifferingFraction = 0.003;  // of all pixels
};

struct ImageDifference {
  bool sizeMatches = true;
  long differing = 0;  // pixels with a channel beyond the tolerance
  int maxChannelDelta = 0;
  double Fraction(const Texture& t) const {
    return t.width > 0 && t.height > 0 ? static_cast<double>(differing) / t.width / t.height : 0;
  }
};

// Compares two RGBA images channel by channel; diff (when given) receives the diff image.
ImageDifference CompareImages(const Texture& expected, const Texture& actual, int perChannel,
                              Texture* diff = nullptr);

bool Rebaselining();
std::string DefaultGoldenDir();
// Where failing tests write their actual and diff images.
std::string GoldenOutputDir();

// EXPECT_TRUE(MatchesGolden(frame, "ui_composition"));
::testing::AssertionResult MatchesGolden(const Texture& actual, const std::string& name,
                                         GoldenTolerance tolerance = {},
                                         const std::string& goldenDir = DefaultGoldenDir());

}  // namespace tvar::testing
