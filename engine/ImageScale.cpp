/*
 * Shrinks a four-channel, 8-bit picture by area averaging in two separable passes. The weights for
 * each axis are worked out once, then each result row is built by summing the weighted source rows
 * into a float buffer and averaging that buffer across. Rounding to bytes happens once, at the
 * very end, so the passes do not add up rounding errors.
 */
#include "engine/ImageScale.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvar {

namespace {

// The source texels under one texel of the result along one axis, and their weights (their
// covered share, summing to 1).
struct Taps {
  int first = 0;
  std::vector<float> weight;
};

// Cuts the source axis into `result` equal spans. For 5 texels to 2, step is 2.5: the first span
// covers texels 0, 1 and half of 2 (weights 0.4, 0.4, 0.2), the second the other half of 2, then 3
// and 4 (0.2, 0.4, 0.4).
std::vector<Taps> AxisTaps(int source, int result) {
  std::vector<Taps> taps(static_cast<std::size_t>(result));
  const double step = static_cast<double>(source) / result;
  for (int d = 0; d < result; ++d) {
    const double a = d * step, b = (d + 1) * step;
    Taps& t = taps[static_cast<std::size_t>(d)];
    t.first = static_cast<int>(a);
    // A span ending exactly on a texel border must not take in the next texel with no cover: for 4
    // to 2, b = 2 gives last = 1.
    const int last = std::min(source - 1, static_cast<int>(b - 1e-9));
    for (int i = t.first; i <= last; ++i) {
      const double cover = std::min<double>(b, i + 1) - std::max<double>(a, i);
      t.weight.push_back(static_cast<float>(cover / step));
    }
  }
  return taps;
}

}  // namespace

Texture ScaleDownBox(const Texture& source, int width, int height) {
  Texture out;
  out.name = source.name;
  if (source.width <= 0 || source.height <= 0 ||
      source.pixels.size() < static_cast<std::size_t>(source.width) * source.height * 4)
    return out;
  // Comes after the empty check because std::clamp needs its upper bound to be at least 1.
  width = std::clamp(width, 1, source.width);
  height = std::clamp(height, 1, source.height);
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);

  const std::vector<Taps> across = AxisTaps(source.width, width);
  const std::vector<Taps> down = AxisTaps(source.height, height);
  const std::size_t sourceRow = static_cast<std::size_t>(source.width) * 4;
  // One row of the result before its horizontal pass: the source rows under it, weighted.
  std::vector<float> row(sourceRow);
  for (int y = 0; y < height; ++y) {
    const Taps& v = down[static_cast<std::size_t>(y)];
    std::fill(row.begin(), row.end(), 0.0f);
    for (std::size_t k = 0; k < v.weight.size(); ++k) {
      const std::uint8_t* in = source.pixels.data() + (v.first + k) * sourceRow;
      const float w = v.weight[k];
      for (std::size_t i = 0; i < sourceRow; ++i)
        row[i] += w * in[i];
    }
    std::uint8_t* o = out.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      const Taps& h = across[static_cast<std::size_t>(x)];
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < h.weight.size(); ++k) {
        const float* p = row.data() + (h.first + k) * 4;
        for (int c = 0; c < 4; ++c)
          sum[c] += h.weight[k] * p[c];
      }
      // The cast truncates, so adding 0.5 rounds to nearest; the clamp keeps 255.5 from leaving
      // the byte range.
      for (int c = 0; c < 4; ++c)
        o[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(sum[c] + 0.5f, 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace tvar
