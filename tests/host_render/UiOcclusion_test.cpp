// Images painted over by a later plain opaque rectangle are dropped from the UI draw list, or
// shrunk to a one-pixel stand-in when textured; the rest keep their order. Which items go,
// case by case, what a cover must be, and what a stand-in is.
#include "host/render/UiOcclusion.h"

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

UiDrawItem Text(PixelRect r) {
  UiDrawItem it = Image(r);
  it.kind = UiDrawItem::Kind::Text;
  it.text = "label";
  return it;
}

UiDrawItem Clipped(UiDrawItem it, PixelRect clip) {
  it.clipped = true;
  it.clip = clip;
  return it;
}

const Texture kTexture(4, 4);
const PixelRect kScreen{0, 0, 100, 200};
const PixelRect kInside{10, 10, 50, 50};

// An expected item: the index of the input item it comes from, and whether it is that item's
// one-pixel stand-in.
struct Out {
  size_t from;
  bool standIn = false;
};

struct Case {
  std::string name;
  std::vector<UiDrawItem> items;  // painter's order
  std::vector<Out> out;
};

constexpr bool kStandIn = true;

std::vector<Case> Cases() {
  UiDrawItem translucent = Image(kScreen, {1, 1, 1, 0.99f});
  UiDrawItem filled = Image(kScreen);
  filled.fill = ImageFill::Horizontal;
  filled.fillAmount = 1;
  return {
      {"a plain image under a plain opaque rectangle goes",
       {Image(kInside, {1, 0, 0, 0.5f}), Image(kScreen)},
       {{1}}},
      {"a textured image under it leaves a one-pixel stand-in",
       {Image(kInside, {1, 0, 0, 0.5f}, &kTexture), Image(kScreen)},
       {{0, kStandIn}, {1}}},
      {"an image the same size as the cover goes",
       {Image(kScreen, {0, 1, 0, 1}), Image(kScreen)},
       {{1}}},
      {"an image reaching past the cover stays",
       {Image({90, 10, 20, 20}), Image(kScreen)},
       {{0}, {1}}},
      {"an image above the cover stays", {Image(kScreen), Image(kInside)}, {{0}, {1}}},
      {"a translucent rectangle covers nothing", {Image(kInside), translucent}, {{0}, {1}}},
      {"a textured rectangle covers nothing",
       {Image(kInside), Image(kScreen, {1, 1, 1, 1}, &kTexture)},
       {{0}, {1}}},
      {"a filled image covers nothing", {Image(kInside), filled}, {{0}, {1}}},
      {"a text under a cover stays (its glyphs may run past its rectangle)",
       {Text(kInside), Image(kScreen)},
       {{0}, {1}}},
      {"a text is no cover", {Image(kInside), Text(kScreen)}, {{0}, {1}}},
      {"a clipped image counts by its visible part",
       {Clipped(Image({-50, 10, 200, 20}), {0, 0, 100, 100}), Image(kScreen)},
       {{1}}},
      {"a clipped cover covers only inside its clip",
       {Image(kInside), Clipped(Image(kScreen), {0, 0, 40, 200})},
       {{0}, {1}}},
      {"a clip cut to nothing is no cover",
       {Image(kInside), Clipped(Image(kScreen), {500, 500, 10, 10})},
       {{0}, {1}}},
      {"layers under an overlay go, the overlay's own items stay in order",
       {Image({0, 0, 100, 180}), Image(kInside, {1, 1, 1, 1}, &kTexture), Text(kInside),
        Image({0, 0, 100, 190}), Image(kInside, {0, 0, 1, 1}, &kTexture), Text({20, 20, 10, 10})},
       {{1, kStandIn}, {2}, {3}, {4}, {5}}},
      {"a cover under another cover goes and still hides what is under both",
       {Image(kInside), Image({0, 0, 100, 100}), Image(kScreen)},
       {{2}}},
      {"two side-by-side covers do not add up to one",
       {Image({40, 10, 20, 20}), Image({0, 0, 50, 200}), Image({50, 0, 50, 200})},
       {{0}, {1}, {2}}},
  };
}

TEST(UiOcclusion, DropsExactlyTheImagesPaintedOver) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<UiDrawItem> items = c.items;
    size_t changed = c.items.size() - c.out.size();
    for (const Out& o : c.out)
      changed += o.standIn ? 1 : 0;
    EXPECT_EQ(DropCoveredImages(items), changed);
    ASSERT_EQ(items.size(), c.out.size());
    for (size_t i = 0; i < c.out.size(); ++i) {
      const UiDrawItem& want = c.items[c.out[i].from];
      const PixelRect rect =
          c.out[i].standIn ? PixelRect{want.rect.x, want.rect.y, 1, 1} : want.rect;
      EXPECT_EQ(items[i].kind, want.kind) << "item " << i;
      EXPECT_EQ(items[i].rect, rect) << "item " << i;
      EXPECT_EQ(items[i].color, want.color) << "item " << i;
      EXPECT_EQ(items[i].texture, want.texture) << "item " << i;
    }
  }
}

// The stand-in draws its texture with the item's colour and texture coordinates over one pixel
// of what showed of it, plainly: no clip, slices or fill are left to cut it further.
TEST(UiOcclusion, AStandInIsOnePixelOfTheVisiblePartDrawnPlainly) {
  UiDrawItem panel =
      Clipped(Image({-20, 30, 80, 40}, {0.2f, 0.4f, 0.6f, 0.8f}, &kTexture), {5, 0, 100, 100});
  panel.u0 = 0.25f;
  panel.v1 = 0.5f;
  panel.sliced = true;
  panel.borderPixels = {4, 4, 4, 4};
  panel.fill = ImageFill::Radial360;
  panel.fillAmount = 0.3f;
  UiDrawItem sliver = Image({10, 60, 0.25f, 30}, {1, 1, 1, 1}, &kTexture);
  std::vector<UiDrawItem> items = {panel, sliver, Image(kScreen)};
  ASSERT_EQ(DropCoveredImages(items), 2u);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].rect, (PixelRect{5, 30, 1, 1}));
  EXPECT_FALSE(items[0].clipped);
  EXPECT_FALSE(items[0].sliced);
  EXPECT_EQ(items[0].fill, ImageFill::None);
  EXPECT_EQ(items[0].color, panel.color);
  EXPECT_FLOAT_EQ(items[0].u0, 0.25f);
  EXPECT_FLOAT_EQ(items[0].v1, 0.5f);
  EXPECT_EQ(items[1].rect, (PixelRect{10, 60, 0.25f, 1})) << "never wider than the image";
}

TEST(UiOcclusion, KeepsTheLargestCoversWhenThereAreMany) {
  // Many small covers above one large one: the large one is still among those checked.
  std::vector<UiDrawItem> items = {Image(kInside, {1, 0, 0, 1}, &kTexture), Image(kScreen)};
  for (int i = 0; i < 3 * static_cast<int>(kMaxCovers); ++i)
    items.push_back(Image({static_cast<float>(i), 150, 1, 1}));
  const size_t total = items.size();
  EXPECT_EQ(DropCoveredImages(items), 1u);
  EXPECT_EQ(items.size(), total);
  EXPECT_EQ(items[0].rect, (PixelRect{10, 10, 1, 1})) << "the textured image, shrunk";
}

}  // namespace
}  // namespace tvar::host
