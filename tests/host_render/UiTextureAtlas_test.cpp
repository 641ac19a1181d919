// The UI atlas's packing without GL: what is packed, where, with which border, and what a full
// atlas does.
#include "host/render/UiTextureAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tvar::host {
namespace {

using Atlas = UiTextureAtlas;

Texture Filled(int w, int h, std::uint8_t alpha = 255) {
  Texture t(w, h);
  for (size_t i = 0; i < t.pixels.size(); i += 4) {
    const auto p = static_cast<int>(i / 4);
    t.pixels[i] = static_cast<std::uint8_t>(p % w);
    t.pixels[i + 1] = static_cast<std::uint8_t>(p / w);
    t.pixels[i + 3] = alpha;
  }
  return t;
}

TEST(UiTextureAtlas, WhatIsPackedAndWhatDrawsAlone) {
  struct Case {
    const char* name;
    int w, h;
    bool pixels;
    Atlas::Placed placed;
  } cases[] = {
      {"sprite", 64, 64, true, Atlas::Placed::Packed},
      {"thumbnail", 460, 300, true, Atlas::Placed::Packed},
      {"sprite sheet, a layer of its own", 1024, 700, true, Atlas::Placed::Packed},
      {"larger than a layer", 1080, 1920, true, Atlas::Placed::Alone},
      {"no pixels (a render texture's picture is on the GPU)", 64, 64, false, Atlas::Placed::Alone},
      {"empty", 0, 0, true, Atlas::Placed::Alone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Atlas atlas;
    Texture t = c.w > 0 ? Filled(c.w, c.h) : Texture();
    if (!c.pixels) t.pixels.clear();
    EXPECT_EQ(atlas.Place(t, 1), c.placed);
    const AtlasSpot s = atlas.Spot(t);
    if (c.placed != Atlas::Placed::Packed) {
      EXPECT_EQ(s.layer, -1);
      continue;
    }
    EXPECT_GE(s.layer, 0);
    EXPECT_LT(s.layer, Atlas::kLayers - Atlas::kGlyphLayers);
    EXPECT_NEAR((s.u1 - s.u0) * Atlas::kLayerSize, c.w, 1e-3);
    EXPECT_NEAR((s.v1 - s.v0) * Atlas::kLayerSize, c.h, 1e-3);
    EXPECT_TRUE(s.opaque);
  }
}

TEST(UiTextureAtlas, UploadsOnceUntilTheVersionMovesOn) {
  Atlas atlas;
  Texture a = Filled(16, 8), b = Filled(8, 8, 128);
  atlas.Place(a, 1);
  atlas.Place(b, 1);
  auto first = atlas.TakeUploads();
  ASSERT_EQ(first.size(), 3u);  // the white block, then both textures
  EXPECT_EQ(first[0].texture, nullptr);
  EXPECT_FALSE(atlas.Spot(b).opaque);
  atlas.Place(a, 2);
  atlas.Place(b, 2);
  EXPECT_TRUE(atlas.TakeUploads().empty());
  ++a.version;
  const AtlasSpot before = atlas.Spot(a);
  atlas.Place(a, 3);
  auto again = atlas.TakeUploads();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].texture, &a);
  EXPECT_EQ(atlas.Spot(a).u0, before.u0);  // in place
  // A copy is a texture of its own, packed elsewhere.
  Texture copy = a;
  atlas.Place(copy, 3);
  EXPECT_NE(copy.uiAtlasId, a.uiAtlasId);
  EXPECT_NE(atlas.Spot(copy).u0 + atlas.Spot(copy).v0 * 7, atlas.Spot(a).u0 + atlas.Spot(a).v0 * 7);
}

TEST(UiTextureAtlas, PackedCellsDoNotOverlapAndKeepTheirBorder) {
  Atlas atlas;
  std::vector<Texture> textures;
  for (int i = 0; i < 60; ++i)
    textures.push_back(Filled(30 + i * 3, 20 + (i * 7) % 90));
  for (Texture& t : textures)
    ASSERT_EQ(atlas.Place(t, 1), Atlas::Placed::Packed);
  const float k = Atlas::kLayerSize;
  for (size_t i = 0; i < textures.size(); ++i)
    for (size_t j = i + 1; j < textures.size(); ++j) {
      AtlasSpot a = atlas.Spot(textures[i]), b = atlas.Spot(textures[j]);
      if (a.layer != b.layer) continue;
      // Cells with their one-texel border.
      const bool apart = a.u1 * k + 1 <= b.u0 * k - 1 || b.u1 * k + 1 <= a.u0 * k - 1 ||
                         a.v1 * k + 1 <= b.v0 * k - 1 || b.v1 * k + 1 <= a.v0 * k - 1;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
}

TEST(UiTextureAtlas, BorderRepeatsTheEdgeTexels) {
  Texture t = Filled(3, 2);
  std::vector<std::uint8_t> out;
  Atlas::WithBorder(t, out);
  ASSERT_EQ(out.size(), 5u * 4 * 4);
  // Each texel's red and green hold its own x and y.
  auto at = [&](int x, int y) { return out[(y * 5 + x) * 4] * 10 + out[(y * 5 + x) * 4 + 1]; };
  EXPECT_EQ(at(0, 0), 0);   // the corner repeats texel (0, 0)
  EXPECT_EQ(at(4, 0), 20);  // texel (2, 0)
  EXPECT_EQ(at(2, 2), 11);  // inside: texel (1, 1)
  EXPECT_EQ(at(4, 3), 21);  // the bottom right corner repeats texel (2, 1)
}

// Which parts of a sprite with translucent texels count as opaque: never one whose texels, or
// the texels linear filtering reads at its edge, include a translucent one.
TEST(UiTextureAtlas, OpaqueInKnowsTheOpaquePartsOfATranslucentSprite) {
  Atlas atlas;
  Texture t = Filled(64, 64);
  auto alphaAt = [&](int x, int y) -> std::uint8_t& {
    return t.pixels[(static_cast<size_t>(y) * 64 + x) * 4 + 3];
  };
  alphaAt(5, 5) = 128;  // one translucent texel near the top left
  for (int y = 0; y < 64; ++y)
    alphaAt(61, y) = 0;  // a transparent column near the right edge
  ASSERT_EQ(atlas.Place(t, 1), Atlas::Placed::Packed);
  EXPECT_FALSE(atlas.Spot(t).opaque);
  const float k = 1.0f / 64;
  struct Case {
    const char* name;
    float u0, v0, u1, v1;
    bool opaque;
  } cases[] = {
      {"the whole sprite", 0, 0, 1, 1, false},
      {"its middle", 16 * k, 16 * k, 48 * k, 48 * k, true},
      {"the same, the corners given the other way", 48 * k, 48 * k, 16 * k, 16 * k, true},
      {"clear of the translucent texel's cell", 10 * k, 10 * k, 40 * k, 40 * k, true},
      {"filtering at its edge reads the translucent texel", 7 * k, 7 * k, 20 * k, 20 * k, false},
      {"covers the translucent texel", 4 * k, 4 * k, 8 * k, 8 * k, false},
      {"left of the transparent column", 20 * k, 0, 54 * k, 1, true},
      {"reaching the transparent column", 20 * k, 0, 62 * k, 1, false},
      {"a strip below the translucent texel", 0, 20 * k, 48 * k, 30 * k, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(atlas.OpaqueIn(t, c.u0, c.v0, c.u1, c.v1), c.opaque);
  }
  // Made opaque: the new version is judged anew.
  for (size_t i = 3; i < t.pixels.size(); i += 4)
    t.pixels[i] = 255;
  ++t.version;
  atlas.Place(t, 2);
  EXPECT_TRUE(atlas.OpaqueIn(t, 0, 0, 1, 1));
  Texture notPacked = Filled(8, 8);
  EXPECT_FALSE(atlas.OpaqueIn(notPacked, 0, 0, 1, 1));
}

// Whatever the sprite and the rectangle, an answer of opaque is never wrong: every texel that
// linear filtering reads inside the rectangle has alpha 255.
TEST(UiTextureAtlas, OpaqueInIsNeverWrongAboutATexel) {
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  int opaqueAnswers = 0;
  for (int sprite = 0; sprite < 20; ++sprite) {
    const int w = 8 + static_cast<int>(next(120)), h = 8 + static_cast<int>(next(120));
    Texture t = Filled(w, h);
    for (int blot = static_cast<int>(next(4)); blot > 0; --blot)
      t.pixels[(static_cast<size_t>(next(static_cast<std::uint32_t>(h))) * w +
                next(static_cast<std::uint32_t>(w))) * 4 + 3] = 200;
    Atlas atlas;
    ASSERT_EQ(atlas.Place(t, 1), Atlas::Placed::Packed);
    for (int rect = 0; rect < 200; ++rect) {
      const float u0 = static_cast<float>(next(1000)) / 1000, u1 = static_cast<float>(next(1000)) / 1000;
      const float v0 = static_cast<float>(next(1000)) / 1000, v1 = static_cast<float>(next(1000)) / 1000;
      if (!atlas.OpaqueIn(t, u0, v0, u1, v1)) continue;
      ++opaqueAnswers;
      // Texel centres sit at (i + 0.5) / size: a sample at s reads the texels around s * size - 0.5.
      auto reach = [](float a, float b, int size, int& lo, int& hi) {
        lo = std::max(static_cast<int>(std::floor(std::min(a, b) * size - 0.5f)), 0);
        hi = std::min(static_cast<int>(std::floor(std::max(a, b) * size - 0.5f)) + 1, size - 1);
      };
      int x0, x1, y0, y1;
      reach(u0, u1, w, x0, x1);
      reach(v0, v1, h, y0, y1);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          ASSERT_EQ(t.pixels[(static_cast<size_t>(y) * w + x) * 4 + 3], 255)
              << "sprite " << sprite << " rect " << rect << " texel " << x << "," << y;
    }
  }
  EXPECT_GT(opaqueAnswers, 100);  // the check saw opaque answers to check
}

// One translucent texel anywhere, whatever the width (texels are tested several at a time,
// with a rest at the end of a row and of a cell), is found: the texture is not opaque and the
// cell around the texel is not either, while one far from it stays opaque.
TEST(UiTextureAtlas, ASingleTranslucentTexelIsFoundWherever) {
  for (int w : {1, 3, 5, 8, 9, 13, 17, 31, 460}) {
    for (int x = 0; x < w; ++x) {
      SCOPED_TRACE("width " + std::to_string(w) + " texel " + std::to_string(x));
      const int h = 40, y = 30;
      Texture t = Filled(w, h);
      t.pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] = 254;
      Atlas atlas;
      ASSERT_EQ(atlas.Place(t, 1), Atlas::Placed::Packed);
      EXPECT_FALSE(atlas.Spot(t).opaque);
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      EXPECT_FALSE(atlas.OpaqueIn(t, u, v, u, v));
      EXPECT_TRUE(atlas.OpaqueIn(t, u, 0, u, 0.25f)) << "the rows at the top are all opaque";
    }
  }
  Texture opaque = Filled(37, 11);
  Atlas atlas;
  ASSERT_EQ(atlas.Place(opaque, 1), Atlas::Placed::Packed);
  EXPECT_TRUE(atlas.Spot(opaque).opaque);
}

TEST(UiTextureAtlas, AFullAtlasIsResetOnlyWhenThatMakesRoom) {
  Atlas atlas;
  // Sprite sheets take a layer each: the packing layers hold that many.
  const int layers = Atlas::kLayers - Atlas::kGlyphLayers;
  std::vector<Texture> sheets;
  for (int i = 0; i < layers + 1; ++i)
    sheets.push_back(Filled(1000, 1000));
  // The white block takes the first layer's corner; the sheets the rest.
  for (int i = 0; i < layers - 1; ++i)
    ASSERT_EQ(atlas.Place(sheets[i], 1), Atlas::Placed::Packed);
  EXPECT_EQ(atlas.Place(sheets[layers - 1], 1), Atlas::Placed::Full);
  EXPECT_FALSE(atlas.Reset(1));  // everything was drawn in this frame: nothing to gain
  EXPECT_EQ(atlas.Place(sheets[layers - 1], 2), Atlas::Placed::Full);
  EXPECT_TRUE(atlas.Reset(2));  // frame 1's sheets are not frame 2's
  EXPECT_EQ(atlas.PackedCount(), 0u);
  EXPECT_EQ(atlas.Place(sheets[layers - 1], 2), Atlas::Placed::Packed);
  EXPECT_EQ(atlas.Spot(sheets[0]).layer, -1);  // dropped: packed again on its next use
}

}  // namespace
}  // namespace tvar::host
