// A plain translucent layer over an opaque background is folded into the items under it: each
// keeps its colour times what shows through the dim and gains the dim's own part as a wash.
// When it folds, what each item becomes (inside, outside, across the dim's edge) and when it
// must stay a layer of its own. The pixels themselves are compared on GL in EngineFrame_test.
#include "host/render/UiDimFold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvar::host {
namespace {

UiDrawItem Image(PixelRect r, DrawColor c = {1, 1, 1, 1}, const Texture* t = nullptr) {
  UiDrawItem it;
  it.rect = r;
  it.color = c;
  it.texture = t;
  return it;
}

UiDrawItem Text(PixelRect r, float fontSize) {
  UiDrawItem it = Image(r, {0.2f, 0.4f, 0.8f, 1});
  it.kind = UiDrawItem::Kind::Text;
  it.text = "label";
  it.fontSize = fontSize;
  return it;
}

const Texture kTexture(4, 4);
const PixelRect kScreen{0, 0, 100, 200};
const PixelRect kInside{10, 10, 50, 50};
const DrawColor kDimColour{0.2f, 0.1f, 0.0f, 0.5f};
UiDrawItem Dim(PixelRect r = kScreen) {
  return Image(r, kDimColour);
}

// What the dim leaves of a colour and a wash: times 0.5, plus (0.1, 0.05, 0).
DrawColor Kept(DrawColor c) {
  return {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a};
}
constexpr DrawColor kDimPart{0.1f, 0.05f, 0.0f, 0};
constexpr DrawColor kNoWash{0, 0, 0, 0};

void ExpectColour(const DrawColor& got, const DrawColor& want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 1e-6) << what;
  EXPECT_NEAR(got.g, want.g, 1e-6) << what;
  EXPECT_NEAR(got.b, want.b, 1e-6) << what;
  EXPECT_NEAR(got.a, want.a, 1e-6) << what;
}

// An expected item: the index of the input item it comes from, whether the dim is folded into
// it, and the clip it gains (none: it keeps its own).
struct Out {
  size_t from;
  bool folded = false;
  bool clipped = false;
  PixelRect clip{};
};

struct Case {
  std::string name;
  std::vector<UiDrawItem> items;  // painter's order
  size_t folds;
  std::vector<Out> out;
};

constexpr bool kFolded = true;

std::vector<Case> Cases() {
  const UiDrawItem back = Image(kScreen, {0.9f, 0.9f, 0.9f, 1});
  const UiDrawItem sprite = Image(kInside, {1, 1, 1, 0.5f}, &kTexture);
  const UiDrawItem offScreen = Image({150, 10, 40, 40}, {1, 0, 0, 1}, &kTexture);
  UiDrawItem clippedAway = sprite;
  clippedAway.clipped = true;
  clippedAway.clip = {70, 70, 10, 10};
  UiDrawItem filled = Dim();
  filled.fill = ImageFill::Horizontal;
  return {
      {"items under the dim take it, the dim goes, items above stay",
       {back, sprite, Text(kInside, 20), Dim(), Image(kInside, {0, 0, 1, 1}, &kTexture)},
       1,
       {{0, kFolded}, {1, kFolded}, {2, kFolded}, {4}}},
      {"without an opaque background the dim stays (what is under it came before the UI)",
       {sprite, Dim()},
       0,
       {{0}, {1}}},
      {"a translucent background is none", {Image(kScreen, {1, 1, 1, 0.9f}), Dim()}, 0, {{0}, {1}}},
      {"a textured background is none",
       {Image(kScreen, {1, 1, 1, 1}, &kTexture), Dim()},
       0,
       {{0}, {1}}},
      {"a background smaller than the dim is none",
       {Image({0, 0, 100, 150}), Dim()},
       0,
       {{0}, {1}}},
      {"a textured, an opaque or a filled layer is no dim",
       {back, Image(kScreen, {1, 1, 1, 0.5f}, &kTexture), Image(kScreen, {0, 0, 0, 1}), filled},
       0,
       {{0}, {1}, {2}, {3}}},
      {"items below the background are left as they are (it hides them)",
       {sprite, back, Dim()},
       1,
       {{0}, {1, kFolded}}},
      {"items off the screen or clipped away are left as they are",
       {back, offScreen, clippedAway, Dim()},
       1,
       {{0, kFolded}, {1}, {2}}},
      {"a dim over part of the screen: items outside it stay, one across its edge is split",
       {back, Image({0, 150, 100, 50}, {0.3f, 0.3f, 0.3f, 1}), Image({10, 80, 20, 40}),
        Dim({0, 0, 100, 100})},
       1,
       {{0, kFolded, true, {0, 0, 100, 100}},
        {0, false, true, {0, 100, 100, 100}},
        {1},
        {2, kFolded, true, {0, 0, 100, 100}},
        {2, false, true, {0, 100, 100, 100}}}},
      {"a text counts by its rectangle grown by its font size",
       {back, Text({10, 70, 50, 20}, 20), Dim({0, 0, 100, 100})},
       1,
       {{0, kFolded, true, {0, 0, 100, 100}},
        {0, false, true, {0, 100, 100, 100}},
        {1, kFolded, true, {0, 0, 100, 100}},
        {1, false, true, {0, 100, 100, 100}}}},
  };
}

TEST(UiDimFold, FoldsWhereThatIsExactAndNowhereElse) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<UiDrawItem> items = c.items;
    EXPECT_EQ(FoldScreenDims(items, kScreen), c.folds);
    ASSERT_EQ(items.size(), c.out.size());
    for (size_t i = 0; i < c.out.size(); ++i) {
      const std::string what = "item " + std::to_string(i);
      const UiDrawItem& from = c.items[c.out[i].from];
      EXPECT_EQ(items[i].kind, from.kind) << what;
      EXPECT_EQ(items[i].rect, from.rect) << what;
      EXPECT_EQ(items[i].texture, from.texture) << what;
      ExpectColour(items[i].color, c.out[i].folded ? Kept(from.color) : from.color, what);
      ExpectColour(items[i].wash, c.out[i].folded ? kDimPart : kNoWash, what + " wash");
      EXPECT_EQ(items[i].clipped, c.out[i].clipped || from.clipped) << what;
      if (c.out[i].clipped) {
        EXPECT_EQ(items[i].clip, c.out[i].clip) << what;
      }
    }
  }
}

// Two dims: the upper one folds over the lower one's result, as blending one over the other.
TEST(UiDimFold, ADimOverADimComposes) {
  const UiDrawItem back = Image(kScreen, {0.8f, 0.6f, 0.4f, 1});
  UiDrawItem second = Image(kScreen, {0.0f, 0.5f, 1.0f, 0.25f});
  std::vector<UiDrawItem> items = {back, Dim(), Image(kInside), second};
  ASSERT_EQ(FoldScreenDims(items, kScreen), 2u);
  ASSERT_EQ(items.size(), 2u);
  // The background: ((0.8, 0.6, 0.4) x 0.5 + (0.1, 0.05, 0)) under the second dim.
  ExpectColour(items[0].color, {0.8f * 0.5f * 0.75f, 0.6f * 0.5f * 0.75f, 0.4f * 0.5f * 0.75f, 1},
               "background");
  ExpectColour(items[0].wash, {0.1f * 0.75f, 0.05f * 0.75f + 0.125f, 0.25f, 0}, "background wash");
  // The image between the two takes only the second.
  ExpectColour(items[1].color, {0.75f, 0.75f, 0.75f, 1}, "image");
  ExpectColour(items[1].wash, {0, 0.125f, 0.25f, 0}, "image wash");
}

// An item already clipped keeps its own clip where it is split: each copy draws inside both.
TEST(UiDimFold, ASplitItemKeepsItsOwnClip) {
  UiDrawItem list = Image({0, 50, 100, 100}, {1, 1, 1, 1}, &kTexture);
  list.clipped = true;
  list.clip = {20, 0, 60, 200};
  std::vector<UiDrawItem> items = {Image(kScreen), list, Dim({0, 0, 100, 100})};
  ASSERT_EQ(FoldScreenDims(items, kScreen), 1u);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].clip, (PixelRect{20, 0, 60, 100})) << "inside the dim";
  EXPECT_EQ(items[3].clip, (PixelRect{20, 100, 60, 100})) << "above it";
}

}  // namespace
}  // namespace tvar::host
