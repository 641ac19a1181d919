/*
 * Turns a rendered image and a stored PNG into one gtest assertion whose message carries the
 * counts and file paths. MatchesGolden drives the flow: it looks at the rebaseline switch first,
 * then decodes the golden and has CompareImages fill the statistics and the diff image together.
 * Image files are written only when rebaselining or on a failing path, so a passing comparison
 * leaves the disk alone.
 */
#include "tests/host_render/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/PngCodec.h"

namespace tvar::testing {
namespace {

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  // The error goes into ec so that nothing is thrown; a folder that could not be made shows up as
  // a stream that fails to open, and so as a false return.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

bool WritePng(const Texture& t, const std::string& path) {
  PngEncoded e = EncodePng(t);
  return e.ok() && WriteFile(path, e.bytes);
}

}  // namespace

ImageDifference CompareImages(const Texture& expected, const Texture& actual, int perChannel,
                              Texture* diff) {
  ImageDifference d;
  // The buffer lengths are compared too, because the loop below indexes both images with a count
  // taken from actual alone. On a mismatch diff stays untouched.
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.pixels.size() != actual.pixels.size()) {
    d.sizeMatches = false;
    return d;
  }
  if (diff) *diff = Texture(actual.width, actual.height);
  const size_t n = actual.pixels.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    int worst = 0;
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst,
                       std::abs(int{expected.pixels[i * 4 + c]} - int{actual.pixels[i * 4 + c]}));
    // Taken over all pixels, within tolerance or not, so a passing comparison can still report a
    // delta above zero.
    d.maxChannelDelta = std::max(d.maxChannelDelta, worst);
    const bool bad = worst > perChannel;
    d.differing += bad;
    if (diff) {
      std::uint8_t* o = &diff->pixels[i * 4];
      if (bad) {
        o[0] = 255, o[1] = 0, o[2] = 0;
      } else {
        const std::uint8_t* a = &actual.pixels[i * 4];
        // The result lies between 160 and 223 (765 / 12 = 63, plus 160), so it fits a byte and
        // stands apart from the pure red.
        auto grey = static_cast<std::uint8_t>((a[0] + a[1] + a[2]) / 12 + 160);
        o[0] = o[1] = o[2] = grey;
      }
      o[3] = 255;
    }
  }
  return d;
}

bool Rebaselining() {
  const char* v = std::getenv("TVAR_REBASELINE");
  return v && std::strcmp(v, "1") == 0;
}

std::string DefaultGoldenDir() {
  return TVAR_GOLDEN_DIR;
}
std::string GoldenOutputDir() {
  return TVAR_GOLDEN_OUT_DIR;
}

::testing::AssertionResult MatchesGolden(const Texture& actual, const std::string& name,
                                         GoldenTolerance tol, const std::string& goldenDir) {
  const std::string golden = goldenDir + "/" + name + ".png";
  // Decided before the golden is read, so a missing golden or one of another size can be replaced.
  if (Rebaselining()) {
    if (!WritePng(actual, golden))
      return ::testing::AssertionFailure() << "cannot write the golden " << golden;
    std::printf("rebaselined %s\n", golden.c_str());
    return ::testing::AssertionSuccess();
  }
  const std::string outActual = GoldenOutputDir() + "/" + name + ".actual.png";
  const std::string outDiff = GoldenOutputDir() + "/" + name + ".diff.png";
  PngDecoded expected = ReadPngFile(golden);
  if (!expected) {
    WritePng(actual, outActual);
    return ::testing::AssertionFailure()
           << "no golden " << golden << " (" << expected.error << "); actual image written to "
           << outActual << "; run scripts/rebaseline-goldens to accept it";
  }
  Texture diff;
  ImageDifference d = CompareImages(*expected.image, actual, tol.perChannel, &diff);
  if (!d.sizeMatches) {
    WritePng(actual, outActual);
    return ::testing::AssertionFailure()
           << "golden " << golden << " is " << expected.image->width << "x"
           << expected.image->height << ", actual " << actual.width << "x" << actual.height
           << "; actual: " << outActual;
  }
  const double fraction = d.Fraction(actual);
  // A fraction equal to the limit passes. Of 400 pixels under the default 0.003, one differing
  // pixel (0.0025) passes and two (0.005) fail.
  if (fraction > tol.maxDifferingFraction) {
    WritePng(actual, outActual);
    WritePng(diff, outDiff);
    return ::testing::AssertionFailure()
           << name << ": " << d.differing << " pixels (" << fraction * 100
           << "%) differ by more than " << tol.perChannel << " (largest " << d.maxChannelDelta
           << ", allowed " << tol.maxDifferingFraction * 100 << "%)\n  actual: " << outActual
           << "\n  diff:   " << outDiff << "\n  golden: " << golden;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tvar::testing
