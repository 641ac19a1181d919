// UI geometry and batching without GL: nine-slice, fills, clipping and the batch count.
#include "host/render/UiBatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

namespace tvar::host {
namespace {

UiDrawItem ImageItem(const Texture* t, PixelRect r) {
  UiDrawItem it;
  it.texture = t;
  it.rect = r;
  return it;
}

// Total area of the triangles in the stream, in square pixels.
float Area(const UiBatcher& b) {
  float a = 0;
  const auto& v = b.Vertices();
  const auto& idx = b.Indices();
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const UiVertex &p = v[idx[i]], &q = v[idx[i + 1]], &r = v[idx[i + 2]];
    a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
  }
  return a;
}

TEST(UiBatcher, NineSliceKeepsBordersAndStretchesTheCentre) {
  Texture tex(64, 64);
  UiBatcher b(nullptr, nullptr);
  b.Begin(1);
  UiDrawItem it = ImageItem(&tex, {100, 200, 300, 120});
  it.sliced = true;
  it.borderPixels = {20, 10, 30, 40};
  it.borderUv = {0.25f, 0.125f, 0.375f, 0.5f};
  b.Add(it);
  ASSERT_EQ(b.Vertices().size(), 9u * 4);
  // Quad order: bottom row left to right, then up. Check the centre quad (index 4).
  const UiVertex* c = &b.Vertices()[4 * 4];
  EXPECT_FLOAT_EQ(c[0].x, 120);
  EXPECT_FLOAT_EQ(c[0].y, 210);
  EXPECT_FLOAT_EQ(c[2].x, 370);
  EXPECT_FLOAT_EQ(c[2].y, 280);
  EXPECT_FLOAT_EQ(c[0].u, 0.25f);
  EXPECT_FLOAT_EQ(c[2].u, 1 - 0.375f);
  // v grows downwards in the texture: the centre's bottom edge is above the bottom border.
  EXPECT_FLOAT_EQ(c[0].v, 1 - 0.125f);
  EXPECT_FLOAT_EQ(c[2].v, 0.5f);
  EXPECT_FLOAT_EQ(Area(b), 300 * 120);
}

TEST(UiBatcher, NineSliceBordersShrinkWhenTheyDoNotFit) {
  Texture tex(8, 8);
  UiBatcher b(nullptr, nullptr);
  b.Begin(1);
  UiDrawItem it = ImageItem(&tex, {0, 0, 40, 100});
  it.sliced = true;
  it.borderPixels = {30, 0, 50, 0};  // 80 of border on 40 of width: half each
  it.borderUv = {0.3f, 0, 0.5f, 0};
  b.Add(it);
  float maxLeft = 0;
  for (const auto& v : b.Vertices())
    if (std::fabs(v.u - 0.3f) < 1e-6f) maxLeft = std::max(maxLeft, v.x);
  EXPECT_FLOAT_EQ(maxLeft, 15);
  EXPECT_FLOAT_EQ(Area(b), 40 * 100);
}

TEST(UiBatcher, LinearFillCutsGeometryAndTextureTogether) {
  struct Case {
    ImageFill fill;
    int origin;
    float amount;
    float x0, y0, x1, y1;  // expected quad
    float u0, vb, u1, vt;  // its texture corners
  } cases[] = {
      {ImageFill::Horizontal, 0, 0.25f, 0, 0, 25, 50, 0, 1, 0.25f, 0},
      {ImageFill::Horizontal, 1, 0.25f, 75, 0, 100, 50, 0.75f, 1, 1, 0},
      {ImageFill::Vertical, 0, 0.5f, 0, 0, 100, 25, 0, 1, 1, 0.5f},
      {ImageFill::Vertical, 1, 0.5f, 0, 25, 100, 50, 0, 0.5f, 1, 0},
  };
  Texture tex(4, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fill) * 10 + c.origin);
    UiBatcher b(nullptr, nullptr);
    b.Begin(1);
    UiDrawItem it = ImageItem(&tex, {0, 0, 100, 50});
    it.fill = c.fill;
    it.fillOrigin = c.origin;
    it.fillAmount = c.amount;
    b.Add(it);
    ASSERT_EQ(b.Vertices().size(), 4u);
    const auto& v = b.Vertices();
    EXPECT_FLOAT_EQ(v[0].x, c.x0);
    EXPECT_FLOAT_EQ(v[0].y, c.y0);
    EXPECT_FLOAT_EQ(v[2].x, c.x1);
    EXPECT_FLOAT_EQ(v[2].y, c.y1);
    EXPECT_NEAR(v[0].u, c.u0, 1e-6);
    EXPECT_NEAR(v[0].v, c.vb, 1e-6);
    EXPECT_NEAR(v[2].u, c.u1, 1e-6);
    EXPECT_NEAR(v[2].v, c.vt, 1e-6);
  }
}

TEST(UiBatcher, RadialFillCoversTheSweptPart) {
  // On a square, the swept area is exact at every eighth of a turn.
  struct Case {
    float amount;
    float area;
  } cases[] = {{0.125f, 1.0f / 8}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.875f, 0.875f}, {0, 0}};
  Texture tex(4, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    UiBatcher b(nullptr, nullptr);
    b.Begin(1);
    UiDrawItem it = ImageItem(&tex, {0, 0, 80, 80});
    it.fill = ImageFill::Radial360;
    it.fillAmount = c.amount;
    b.Add(it);
    EXPECT_NEAR(Area(b), c.area * 80 * 80, 0.5f);
  }
  // Clockwise from the bottom, a quarter turn covers the lower-left quarter.
  UiBatcher b(nullptr, nullptr);
  b.Begin(1);
  UiDrawItem it = ImageItem(&tex, {0, 0, 80, 80});
  it.fill = ImageFill::Radial360;
  it.fillAmount = 0.25f;
  b.Add(it);
  for (const auto& v : b.Vertices()) {
    EXPECT_LE(v.x, 40.001f);
    EXPECT_LE(v.y, 40.001f);
  }
}

TEST(UiBatcher, ClippedItemsOutsideTheirViewportAddNothing) {
  Texture tex(4, 4);
  UiBatcher b(nullptr, nullptr);
  b.Begin(1);
  UiDrawItem it = ImageItem(&tex, {0, 500, 100, 100});
  it.clipped = true;
  it.clip = {0, 0, 100, 400};
  b.Add(it);
  EXPECT_TRUE(b.Vertices().empty());
  it.rect.y = 350;  // half inside: drawn, cut at the clip's top edge, v following the cut
  b.Add(it);
  ASSERT_EQ(b.Vertices().size(), 4u);
  float top = 0, vAtTop = -1;
  for (const UiVertex& v : b.Vertices()) {
    EXPECT_LE(v.y, 400);
    if (v.y >= top) top = v.y, vAtTop = v.v;
  }
  EXPECT_FLOAT_EQ(top, 400);
  EXPECT_FLOAT_EQ(vAtTop, 0.5f);  // v runs from 1 at the bottom to 0 at the top of the item
  EXPECT_FLOAT_EQ(Area(b), 100 * 50);
}

// Whether a point lies inside one of the stream's triangles (points are chosen off the edges).
bool Covered(const UiBatcher& b, float x, float y) {
  const auto& v = b.Vertices();
  const auto& idx = b.Indices();
  auto side = [&](const UiVertex& p, const UiVertex& q) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const UiVertex &p = v[idx[i]], &q = v[idx[i + 1]], &r = v[idx[i + 2]];
    const float a = side(p, q), c = side(q, r), d = side(r, p);
    if ((a >= 0 && c >= 0 && d >= 0) || (a <= 0 && c <= 0 && d <= 0)) return true;
  }
  return false;
}

// A clipped item is cut to its clip rectangle as geometry: it covers exactly what the
// unclipped item covers inside the rectangle, with texture coordinates that follow the cut.
TEST(UiBatcher, ClippedItemsAreCutToTheirClipRectangle) {
  Texture tex(4, 4);
  struct Case {
    const char* name;
    ImageFill fill;
    float amount;
    PixelRect clip;
  } cases[] = {
      {"quad, clip inside", ImageFill::None, 1, {20, 30, 40, 25}},
      {"quad, clip over a corner", ImageFill::None, 1, {-50, 70, 100, 100}},
      {"nine-slice, clip across", ImageFill::None, 1, {0, 10, 100, 30}},
      {"radial, clip over the centre", ImageFill::Radial360, 0.7f, {30, 20, 50, 45}},
      {"radial, clip over an edge", ImageFill::Radial360, 0.35f, {-10, -10, 55, 120}},
      {"radial, clip over a corner", ImageFill::Radial360, 0.9f, {65, 65, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiDrawItem it = ImageItem(&tex, {0, 0, 100, 100});
    it.fill = c.fill;
    it.fillAmount = c.amount;
    if (std::string_view(c.name).starts_with("nine")) {
      it.sliced = true;
      it.borderPixels = {20, 20, 20, 20};
      it.borderUv = {0.2f, 0.2f, 0.2f, 0.2f};  // in scale: u and v stay linear in x and y
    }
    UiBatcher whole(nullptr, nullptr), cut(nullptr, nullptr);
    whole.Begin(1);
    whole.Add(it);
    it.clipped = true;
    it.clip = c.clip;
    cut.Begin(1);
    cut.Add(it);
    ASSERT_FALSE(cut.Vertices().empty());
    for (const UiVertex& v : cut.Vertices()) {
      EXPECT_GE(v.x, c.clip.x - 1e-3f);
      EXPECT_LE(v.x, c.clip.x + c.clip.width + 1e-3f);
      EXPECT_GE(v.y, c.clip.y - 1e-3f);
      EXPECT_LE(v.y, c.clip.y + c.clip.height + 1e-3f);
      // The whole item's u and v are linear in x and y (the item's texture spans it).
      EXPECT_NEAR(v.u, v.x / 100, 1e-4f);
      EXPECT_NEAR(v.v, 1 - v.y / 100, 1e-4f);
    }
    int mismatches = 0;
    for (float y = 0.37f; y < 100; y += 1.91f)
      for (float x = 0.23f; x < 100; x += 1.87f) {
        const bool inClip = x > c.clip.x && x < c.clip.x + c.clip.width && y > c.clip.y &&
                            y < c.clip.y + c.clip.height;
        mismatches += Covered(cut, x, y) != (inClip && Covered(whole, x, y));
      }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(UiBatcher, BatchesGrowWithDistinctTexturesNotWithItems) {
  std::vector<Texture> textures(20, Texture(2, 2));
  // Cycling through the textures (painter's order forbids reordering), a batch holds the
  // draws of up to eight textures in a row; grouped by texture, eight textures a batch.
  struct Case {
    int items;
    int distinct;
    bool grouped;
    size_t batches;
  } cases[] = {{1, 1, false, 1},  {40, 1, false, 1}, {400, 1, false, 1}, {40, 8, false, 1},
               {40, 9, false, 5}, {40, 20, true, 3}, {400, 20, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " items, " + std::to_string(c.distinct));
    UiBatcher b(nullptr, nullptr);
    b.Begin(1);
    for (int i = 0; i < c.items; ++i) {
      int t = c.grouped ? i * c.distinct / c.items : i % c.distinct;
      b.Add(ImageItem(&textures[static_cast<size_t>(t)], {static_cast<float>(i), 0, 10, 10}));
      b.Add(ImageItem(nullptr, {static_cast<float>(i), 20, 10, 10}));  // colour only
    }
    EXPECT_EQ(b.Batches().size(), c.batches);
    size_t indices = 0;
    for (const auto& batch : b.Batches())
      indices += batch.indexCount;
    EXPECT_EQ(indices, static_cast<size_t>(c.items) * 12);
  }
}

TEST(UiBatcher, TextSharesTheBatchOfTheImagesAroundIt) {
  auto fonts = FontLibrary::Create();
  ASSERT_TRUE(fonts) << fonts.error;
  GlyphAtlas atlas(512);
  UiBatcher b(fonts.library.get(), &atlas);
  Texture card(4, 4);
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i)
    names.push_back("Model " + std::to_string(i));
  b.Begin(1);
  for (int i = 0; i < 40; ++i) {
    b.Add(ImageItem(&card, {0, static_cast<float>(i * 50), 300, 40}));
    UiDrawItem t;
    t.kind = UiDrawItem::Kind::Text;
    t.rect = {0, static_cast<float>(i * 50), 300, 40};
    t.text = names[static_cast<size_t>(i)];
    t.fontSize = 24;
    b.Add(t);
  }
  ASSERT_EQ(b.Batches().size(), 1u);
  EXPECT_EQ(b.Batches()[0].slotCount, 2);  // the card texture and one atlas page
  EXPECT_GT(atlas.GlyphCount(), 10u);
  EXPECT_EQ(b.CachedLayouts(), 40u);
  // Glyph vertices read the atlas slot as coverage.
  int glyphVertices = 0;
  for (const auto& v : b.Vertices())
    glyphVertices += v.tex >= kSlotsPerBatch;
  EXPECT_GT(glyphVertices, 40 * 4 * 6);
}

}  // namespace
}  // namespace tvar::host
