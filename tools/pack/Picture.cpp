// The screen picture of a model: a drawn landscape of the kind a shop runs on its sets (a sky
// with its sun, mountain ranges fading into haze, a lake that mirrors them, a near shore), in
// one of four moods picked from the model code, with ridges shaped by the code. Everything is
// computed from the code and the size: the same bytes every run, on every machine that has
// IEEE single precision.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/Packager.h"

namespace tvar::pack {
namespace {

using Rgb = std::array<float, 3>;

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
Rgb Scale(const Rgb& a, float k) {
  return {a[0] * k, a[1] * k, a[2] * k};
}
Rgb Add(const Rgb& a, const Rgb& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// Value noise in one dimension, 0 to 1, smooth between integer lattice points.
float Noise1(float x, std::uint32_t seed) {
  const float f = std::floor(x);
  const auto i = static_cast<std::int32_t>(f);
  const float t = x - f;
  auto at = [seed](std::int32_t k) {
    return static_cast<float>(Hash(static_cast<std::uint32_t>(k) * 0x9e3779b9u ^ seed) & 0xffffu) /
           65535.0f;
  };
  const float s = t * t * (3 - 2 * t);
  return at(i) + (at(i + 1) - at(i)) * s;
}

// Value noise in two dimensions, 0 to 1.
float Noise2(float x, float y, std::uint32_t seed) {
  const float fy = std::floor(y);
  const auto j = static_cast<std::int32_t>(fy);
  const float t = y - fy;
  const float s = t * t * (3 - 2 * t);
  const float a = Noise1(x, seed ^ Hash(static_cast<std::uint32_t>(j)));
  const float b = Noise1(x, seed ^ Hash(static_cast<std::uint32_t>(j + 1)));
  return a + (b - a) * s;
}

// A ridge line: height above the horizon (0 to about 1) along u, a few octaves of noise.
float Ridge(float u, std::uint32_t seed, float scale, float roughness) {
  float h = 0, amp = 1, freq = scale, norm = 0;
  for (int o = 0; o < 5; ++o) {
    float n = Noise1(u * freq, seed + static_cast<std::uint32_t>(o) * 101u);
    if (o == 0) n = 1 - std::fabs(n * 2 - 1);  // sharper main peaks
    h += n * amp;
    norm += amp;
    amp *= roughness;
    freq *= 2.1f;
  }
  return h / norm;
}

struct Mood {
  Rgb skyTop, skyHorizon, sun, farRange, nearRange, shore, water;
  float sunU, sunV, sunSize;
  bool snow, clouds, aurora;
};

Mood PickMood(std::uint32_t h) {
  switch (h % 4) {
    case 0:  // alpine morning
      return {{0.22f, 0.48f, 0.88f},
              {0.80f, 0.90f, 1.00f},
              {1.0f, 0.97f, 0.86f},
              {0.52f, 0.62f, 0.78f},
              {0.24f, 0.34f, 0.44f},
              {0.16f, 0.36f, 0.20f},
              {0.10f, 0.38f, 0.52f},
              0.72f,
              0.18f,
              0.05f,
              true,
              true,
              false};
    case 1:  // sunset coast
      return {{0.20f, 0.14f, 0.48f},
              {1.00f, 0.52f, 0.22f},
              {1.0f, 0.80f, 0.40f},
              {0.66f, 0.28f, 0.48f},
              {0.34f, 0.12f, 0.30f},
              {0.14f, 0.06f, 0.12f},
              {0.36f, 0.16f, 0.38f},
              0.38f,
              0.50f,
              0.09f,
              false,
              false,
              false};
    case 2:  // summer lake
      return {{0.30f, 0.62f, 0.96f},
              {0.90f, 0.95f, 0.98f},
              {1.0f, 1.0f, 0.94f},
              {0.45f, 0.64f, 0.62f},
              {0.18f, 0.42f, 0.24f},
              {0.30f, 0.55f, 0.18f},
              {0.12f, 0.50f, 0.58f},
              0.22f,
              0.14f,
              0.045f,
              false,
              true,
              false};
    default:  // northern night
      return {{0.02f, 0.04f, 0.12f},
              {0.12f, 0.24f, 0.40f},
              {0.92f, 0.95f, 1.0f},
              {0.16f, 0.22f, 0.34f},
              {0.06f, 0.09f, 0.15f},
              {0.04f, 0.06f, 0.08f},
              {0.05f, 0.10f, 0.18f},
              0.80f,
              0.16f,
              0.03f,
              true,
              false,
              true};
  }
}

}  // namespace

std::vector<std::uint8_t> MakePicture(const std::string& code, int width, int height) {
  std::uint32_t h = 2166136261u;  // FNV-1a of the code
  for (unsigned char c : code)
    h = (h ^ c) * 16777619u;
  const Mood m = PickMood(h);
  const std::uint32_t seed = Hash(h);
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1;
  const float horizon = 0.62f;  // of the height, from the top: where the water begins

  std::vector<std::uint8_t> px(static_cast<size_t>(std::max(0, width)) *
                               static_cast<size_t>(std::max(0, height)) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);

      // What lies above the horizon at (u, vv): sky, sun, clouds, two ranges.
      auto scene = [&](float vv, float ripple) {
        const float up = (horizon - vv) / horizon;  // 0 at the horizon, 1 at the top
        Rgb c = Mix(m.skyHorizon, m.skyTop, std::pow(std::max(up, 0.0f), 0.7f));
        const float du = (u + ripple - m.sunU) * aspect, dv = vv - m.sunV;
        const float d = std::sqrt(du * du + dv * dv);
        c = Add(c, Scale(m.sun, 0.55f * std::exp(-d / (m.sunSize * 2.2f))));
        if (d < m.sunSize) c = Mix(c, m.sun, Smooth(m.sunSize, m.sunSize * 0.85f, d));
        if (m.clouds) {
          const float n = Noise2(u * 5 + ripple, vv * 18, seed ^ 0x51u);
          const float band = Smooth(0.2f, 0.5f, up) * Smooth(0.95f, 0.6f, up);
          c = Mix(c, {1, 1, 1}, Smooth(0.55f, 0.85f, n) * band * 0.75f);
        }
        if (m.aurora) {
          const float wave = 0.30f + 0.08f * std::sin(u * 7.0f + Noise1(u * 3, seed) * 3);
          const float a = std::exp(-std::pow((up - wave - 0.25f) / 0.07f, 2.0f));
          c = Add(c, Scale({0.20f, 0.95f, 0.55f}, a * (0.4f + 0.6f * Noise1(u * 14, seed))));
        }
        // Far range: lighter, in the haze, snow on its upper slopes.
        const float far = 0.16f + 0.42f * Ridge(u + ripple, seed ^ 0xa1u, 3.0f, 0.5f);
        if (up < far) {
          Rgb r = m.farRange;
          if (m.snow) {
            const float cover = Smooth(0.30f, 0.40f, up + 0.04f * Noise1(u * 60, seed ^ 0x3u));
            r = Mix(r, {0.93f, 0.95f, 0.99f}, cover * 0.9f);
          }
          c = Mix(r, m.skyHorizon, 0.45f * (1 - up / far));
        }
        // Near range: darker and lower, its ridge catching the light, forest at its foot.
        const float near = 0.06f + 0.26f * Ridge(u + ripple + 0.37f, seed ^ 0xb2u, 2.2f, 0.45f);
        if (up < near) {
          const float depth = up / near;  // 0 at the foot, 1 at the ridge
          const float trees = Noise2((u + ripple) * 160, up * 60, seed ^ 0xe5u);
          c = Scale(m.nearRange, 0.80f + 0.35f * depth + 0.10f * (trees - 0.5f) * (1 - depth));
          c = Mix(c, m.skyHorizon, 0.15f * (1 - depth));
        }
        return c;
      };

      Rgb c;
      if (v < horizon) {
        c = scene(v, 0);
      } else {
        // The lake: the scene mirrored about the horizon, darkened, with ripples and a glint.
        const float below = (v - horizon) / (1 - horizon);
        const float ripple = 0.006f * std::sin(v * 180.0f + Noise1(u * 20, seed) * 6) * below;
        c = Mix(scene(horizon - (v - horizon) * 1.4f, ripple), m.water, 0.35f + 0.35f * below);
        const float glint = std::exp(-std::pow((u - m.sunU) * aspect / 0.06f, 2.0f)) *
                            Smooth(0.5f, 0.9f, Noise2(u * 40, v * 90, seed ^ 0x77u));
        c = Add(c, Scale(m.sun, 0.45f * glint * (1 - below)));
        // The near shore along the bottom, with a few reeds.
        const float shore = 0.80f + 0.07f * Noise1(u * 6, seed ^ 0xc3u);
        if (below > shore) {
          const float reeds = Noise1(u * 90, seed ^ 0xd4u);
          c = Scale(m.shore, 0.75f + 0.35f * reeds);
        }
      }
      // Demo-loop colour: saturated well beyond life, as shop sets are shown.
      const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
      for (float& ch : c)
        ch = luma + (ch - luma) * 1.7f;
      // A soft vignette, as a demo loop has.
      const float dx = u - 0.5f, dy = v - 0.5f;
      c = Scale(c, 1.0f - 0.35f * (dx * dx + dy * dy));

      std::uint8_t* p =
          &px[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      for (int i = 0; i < 3; ++i)
        p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f));
      p[3] = 255;
    }
  }
  return px;
}

}  // namespace tvar::pack
