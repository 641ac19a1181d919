#include "host/media/GeneratedClips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tvar::host {

namespace {

std::vector<float> Shutter(int rate) {
  const double seconds = 0.2;
  std::vector<float> out(static_cast<std::size_t>(seconds * rate));
  std::uint32_t seed = 0x2545F491u;
  auto noise = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return static_cast<double>(seed) / 2147483648.0 - 1.0;
  };
  // Clicks: a burst of noise through a one-pole high-pass, decaying in a few milliseconds.
  struct Click {
    double at, decay, gain;
  } clicks[] = {
      {0.000, 0.004, 0.9}, {0.006, 0.010, 0.35}, {0.085, 0.005, 0.7}, {0.092, 0.012, 0.3}};
  double prev = 0, hp = 0;
  const double kPi = 3.14159265358979323846;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double n = noise();
    hp = 0.72 * (hp + n - prev);
    prev = n;
    double v = 0;
    for (const Click& c : clicks)
      if (t >= c.at) v += c.gain * hp * std::exp(-(t - c.at) / c.decay);
    // The thump: a low sine under the first click, gone in 40 ms.
    v += 0.35 * std::sin(2 * kPi * 95 * t) * std::exp(-t / 0.04);
    out[i] = static_cast<float>(std::clamp(v, -1.0, 1.0));
  }
  // A short fade at the end, so the clip stops without a click of its own.
  const std::size_t fade = std::min<std::size_t>(out.size(), static_cast<std::size_t>(rate / 200));
  for (std::size_t k = 0; k < fade; ++k)
    out[out.size() - 1 - k] *= static_cast<float>(k) / static_cast<float>(fade);
  return out;
}

}  // namespace

std::optional<std::vector<float>> GenerateClip(const std::string& name, int sampleRate) {
  if (sampleRate < 8000 || sampleRate > 192000) return std::nullopt;
  if (name == "shutter") return Shutter(sampleRate);
  return std::nullopt;
}

}  // namespace tvar::host
