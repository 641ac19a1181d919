/*
 * Checks the flat list of draw items built from a canvas tree: which graphics enter it, in what
 * order, and with which pixel rectangles, colours and clip rectangles. Each test builds its
 * elements with the fixture's helpers, collects without running a frame and compares the items, so
 * the collecting call itself must bring scale and layout up to date.
 */
#include <gtest/gtest.h>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

class DrawListTest : public UiTest {};

TEST_F(DrawListTest, ShownGraphicsInPreOrderWithScreenRectangles) {
  canvas->SetScreenSize({540, 1170});  // scale 0.5
  auto tex = std::make_shared<Texture>(4, 4);
  SceneObject* back = ImageRect("Back", nullptr, {0, 0}, {400, 200});
  Image* backImg = back->GetComponent<Image>();
  backImg->sprite = {tex, {2, 2, 2, 2}};
  backImg->type = ImageType::Sliced;
  backImg->color = {1, 0, 0, 1};
  SceneObject* bar = ImageRect("Bar", back, {0, 0}, {300, 20});
  Image* barImg = bar->GetComponent<Image>();
  barImg->type = ImageType::Filled;
  barImg->fillAmount = 1.5f;  // read clamped
  SceneObject* label = Fill("Label", back);
  Text* text = label->AddComponent<Text>();
  text->SetText("<b>W</b> 1");
  text->fontSize = 30;
  SceneObject* hidden = ImageRect("Hidden", back, {0, 0}, {10, 10});
  hidden->SetActive(false);
  SceneObject* off = ImageRect("Off", back, {0, 0}, {10, 10});
  off->GetComponent<Image>()->SetEnabled(false);
  SceneObject* raw = ImageRect("Picture", nullptr, {0, -400}, {100, 100});
  // The object now carries two graphics. With its Image disabled only the RawImage yields an item,
  // so Picture is listed once.
  raw->GetComponent<Image>()->SetEnabled(false);
  RawImage* ri = raw->AddComponent<RawImage>();
  ri->texture = tex;
  ri->uvRect = {0, 0, 0.5f, 1};

  std::vector<DrawItem> items;
  CollectDrawList(*canvas, items);
  // Hidden drops out because its object is inactive, Off because its only graphic is disabled.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].object, back);
  EXPECT_EQ(items[1].object, bar);
  EXPECT_EQ(items[2].object, label);
  EXPECT_EQ(items[3].object, raw);

  // Canvas 1080 x 2340 units at 0.5 pixels per unit.
  EXPECT_EQ(items[0].kind, DrawItem::Kind::Image);
  // 400 x 200 units become 200 x 100 pixels, centred on 540 x 1170: x = (540 - 200) / 2 = 170 and
  // y = (1170 - 100) / 2 = 535.
  EXPECT_EQ(items[0].screenRect, (ui::Rect{170, 535, 200, 100}));
  EXPECT_EQ(items[0].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(items[0].imageType, ImageType::Sliced);
  EXPECT_EQ(items[0].sprite.border, (SpriteBorder{2, 2, 2, 2}));
  EXPECT_EQ(items[0].scaleFactor, 0.5f);
  EXPECT_EQ(items[1].fillAmount, 1.0f);
  EXPECT_EQ(items[2].kind, DrawItem::Kind::Text);
  EXPECT_EQ(items[2].text, text);
  EXPECT_EQ(items[2].fontPixels, 15.0f);
  EXPECT_EQ(items[3].kind, DrawItem::Kind::RawImage);
  EXPECT_EQ(items[3].texture, tex);
  EXPECT_EQ(items[3].uvRect, (ui::Rect{0, 0, 0.5f, 1}));
  EXPECT_FALSE(items[0].clipped);
}

TEST_F(DrawListTest, MasksClipAndTintsMultiply) {
  SceneObject* view = ImageRect("View", nullptr, {0, 0}, {200, 200});
  view->AddComponent<RectMask2D>();
  // Spans y 1220 to 1420 while the mask ends at 1270, so the upper part sticks out.
  SceneObject* inner = ImageRect("Inner", view, {0, 150}, {100, 200});
  Button* button = inner->AddComponent<Button>();
  inner->GetComponent<Image>()->color = {0.5f, 1, 1, 1};
  button->colors.normalColor = {1, 0.5f, 1, 1};
  button->UpdateTint();
  std::vector<DrawItem> items;
  CollectDrawList(*canvas, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].clipped);
  // The element that carries the mask is clipped by it as well.
  EXPECT_EQ(items[0].clipRect, (ui::Rect{440, 1070, 200, 200}));
  EXPECT_TRUE(items[1].clipped);
  EXPECT_EQ(items[1].clipRect, (ui::Rect{440, 1070, 200, 200}));
  // Image colour times button tint, channel by channel: 0.5 * 1, 1 * 0.5, 1, 1.
  EXPECT_EQ(items[1].color, (Color{0.5f, 0.5f, 1, 1}));
}

TEST_F(DrawListTest, CollectingLaysOutFirst) {
  SceneObject* gridObj = Element("Grid", nullptr, {0, 0}, {300, 100}, {0, 1}, {0, 1});
  gridObj->AddComponent<GridLayoutGroup>()->SetCellSize({50, 50});
  ImageRect("A", gridObj, {0, 0}, {1, 1});
  ImageRect("B", gridObj, {0, 0}, {1, 1});
  std::vector<DrawItem> items;
  CollectDrawLists(engine, items);  // no frame has run since the children were added
  ASSERT_EQ(items.size(), 2u);
  // B takes the second 50 x 50 cell instead of its own 1 x 1 size. Y grows upwards, so the top row
  // starts at 2340 - 50 = 2290.
  EXPECT_EQ(items[1].screenRect, (ui::Rect{50, 2290, 50, 50}));
}

}  // namespace
}  // namespace tvar::ui::test
