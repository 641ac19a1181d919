/*
 * Checks the rectangle arithmetic of UIRect: anchors, pivot, position and size in, canvas and
 * screen rectangles out. Expected numbers are worked out by hand from a 400 x 300 panel on the
 * 1080 x 2340 canvas, with y growing upwards. Later tests reach the same rectangles through
 * offsets and edge insets, and convert screen points back into local ones at several canvas
 * scales. Results are read straight after the setters, without running a frame, so the rectangles
 * must be up to date at once.
 */
#include <gtest/gtest.h>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

// Allows 0.001 of a unit, as the values pass through float products with the anchor and pivot
// fractions.
void ExpectRect(const ui::Rect& got, const ui::Rect& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.width, want.width, 1e-3f);
  EXPECT_NEAR(got.height, want.height, 1e-3f);
}
void ExpectVec(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
}

class UIRectTest : public UiTest {};

// The panel: 400 x 300 at the centre of the 1080 x 2340 canvas, so its canvas rectangle is
// (340, 1020) .. (740, 1320).
TEST_F(UIRectTest, WorldRectangleFollowsAnchorsPivotAndPosition) {
  // Centred, so its lower-left corner is ((1080 - 400) / 2, (2340 - 300) / 2) = (340, 1020).
  SceneObject* panel = Element("Panel", nullptr, {0, 0}, {400, 300});
  ExpectRect(panel->GetComponent<UIRect>()->WorldRect(), {340, 1020, 400, 300});
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, pos, size;
    ui::Rect want;
  } cases[] = {
      {"point anchor at centre",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {10, 20},
       {100, 50},
       {500, 1165, 100, 50}},
      {"stretch both, inset",
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-20, -40},
       {350, 1040, 380, 260}},
      {"upper-left corner, pivot upper-left",
       {0, 1},
       {0, 1},
       {0, 1},
       {10, -10},
       {50, 60},
       {350, 1250, 50, 60}},
      {"bottom edge, stretched across",
       {0, 0},
       {1, 0},
       {.5f, 0},
       {0, 5},
       {-40, 30},
       {360, 1025, 360, 30}},
      {"lower-right corner, pivot lower-right",
       {1, 0},
       {1, 0},
       {1, 0},
       {-5, 5},
       {20, 20},
       {715, 1025, 20, 20}},
      {"stretch with off-centre pivot",
       {0, 0},
       {1, 1},
       {0, 0},
       {15, 25},
       {-30, -50},
       {355, 1045, 370, 250}},
  };
  // On each axis the size is the anchor span plus the size delta, and the position places the
  // pivot relative to the anchors. For the off-centre stretch the width is 400 - 30 = 370 and x is
  // 340 + 15 = 355. For the upper-left corner the pivot sits at y = 1320 - 10 = 1310, and the 60
  // high rectangle hangs below it from 1250.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SceneObject* o = engine.CreateObject(c.name, panel);
    UIRect* r = o->AddComponent<UIRect>();
    r->SetAnchorMin(c.anchorMin);
    r->SetAnchorMax(c.anchorMax);
    r->SetPivot(c.pivot);
    r->SetAnchoredPosition(c.pos);
    r->SetSizeDelta(c.size);
    ExpectRect(r->WorldRect(), c.want);
    // The local rectangle has its origin at the pivot.
    ExpectRect(r->rect(), {-c.want.width * c.pivot.x, -c.want.height * c.pivot.y, c.want.width,
                           c.want.height});
  }
}

TEST_F(UIRectTest, NestedRectanglesUseTheNearestRectangleAbove) {
  SceneObject* panel = Element("Panel", nullptr, {0, 0}, {400, 300});
  SceneObject* frame = Fill("Frame", panel);
  frame->GetComponent<UIRect>()->SetSizeDelta({-20, -40});  // (350, 1040) 380 x 260
  // A plain object in between (no UIRect) does not change the parent rectangle.
  SceneObject* group = engine.CreateObject("Group", frame);
  SceneObject* inner = Fill("Inner", group);
  UIRect* r = inner->GetComponent<UIRect>();
  r->SetOffsetMin({10, 10});
  r->SetOffsetMax({-10, -10});
  // The frame's rectangle less 10 on each side: x = 350 + 10 and width = 380 - 20.
  ExpectRect(r->WorldRect(), {360, 1050, 360, 240});
  // Moving the outer panel moves everything inside it.
  panel->GetComponent<UIRect>()->SetAnchoredPosition({100, -200});
  ExpectRect(r->WorldRect(), {460, 850, 360, 240});
  // The canvas has scale 1 here, so pixels and canvas units agree.
  ExpectRect(r->ScreenRect(), {460, 850, 360, 240});
}

TEST_F(UIRectTest, OffsetsAndSizeDeltaDescribeTheSameRectangle) {
  SceneObject* panel = Element("Panel", nullptr, {0, 0}, {400, 300});
  struct Case {
    Vec2 anchorMin, anchorMax, pivot;
  } cases[] = {{{0, 0}, {1, 1}, {.5f, .5f}},
               {{0, 0}, {1, 1}, {0, 1}},
               {{.5f, .5f}, {.5f, .5f}, {.25f, .75f}},
               {{0, 1}, {1, 1}, {1, 0}}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "pivot " << c.pivot.x << "," << c.pivot.y << " anchors " << c.anchorMin.x << ","
                 << c.anchorMin.y << ".." << c.anchorMax.x << "," << c.anchorMax.y);
    SceneObject* o = engine.CreateObject("R", panel);
    UIRect* r = o->AddComponent<UIRect>();
    r->SetAnchorMin(c.anchorMin);
    r->SetAnchorMax(c.anchorMax);
    r->SetPivot(c.pivot);
    r->SetAnchoredPosition({7, -3});
    r->SetSizeDelta({40, 30});
    ui::Rect before = r->WorldRect();
    // Setting the upper-right offset keeps the lower-left corner in place, and back.
    Vec2 offMin = r->OffsetMin();
    // Moving one corner has to change both the size and the pivot's position. With the pivot at
    // 0.5, growing 12 to the right also moves the anchored x by 6; leaving that out would shift
    // the lower-left corner.
    r->SetOffsetMax(r->OffsetMax() + Vec2{12, -8});
    ExpectVec(r->OffsetMin(), offMin);
    ExpectVec(r->WorldRect().min(), before.min());
    ExpectVec(r->WorldRect().max(), before.max() + Vec2{12, -8});
    // Offsets are measured from the anchors.
    r->SetOffsetMin({5, 6});
    r->SetOffsetMax({-9, -4});
    Vec2 psize{400, 300}, pmin{340, 1020};
    // The anchor points are computed here from the panel alone, independently of UIRect. With both
    // anchors at the middle they coincide at (540, 1170), so the corners land at (545, 1176) and
    // (531, 1166). The size is then negative, -14 x -10, and has to be kept that way, not swapped
    // into a positive one.
    Vec2 aMin = pmin + Vec2{psize.x * c.anchorMin.x, psize.y * c.anchorMin.y};
    Vec2 aMax = pmin + Vec2{psize.x * c.anchorMax.x, psize.y * c.anchorMax.y};
    ExpectVec(r->WorldRect().min(), aMin + Vec2{5, 6});
    ExpectVec(r->WorldRect().max(), aMax + Vec2{-9, -4});
    // And the same rectangle written as sizeDelta and anchoredPosition reads back the offsets.
    SceneObject* o2 = engine.CreateObject("R2", panel);
    UIRect* r2 = o2->AddComponent<UIRect>();
    r2->SetAnchorMin(c.anchorMin);
    r2->SetAnchorMax(c.anchorMax);
    r2->SetPivot(c.pivot);
    // The size delta is the difference of the offsets, (-14, -10), and the position is the
    // lower-left offset plus the pivot's share of it. For the pivot (0.25, 0.75) that is (5 - 3.5,
    // 6 - 7.5) = (1.5, -1.5).
    r2->SetSizeDelta(r->SizeDelta());
    r2->SetAnchoredPosition(r->AnchoredPosition());
    ExpectVec(r2->OffsetMin(), {5, 6});
    ExpectVec(r2->OffsetMax(), {-9, -4});
  }
}

// The safe-area frames: a full-canvas frame loses H at the top, a top bar of H is exposed.
TEST_F(UIRectTest, SafeAreaOffsetsShrinkTheFrameAndSizeTheBar) {
  const float h = 80;
  UIRect* frame = Fill("Portrait", canvasObj)->GetComponent<UIRect>();
  frame->SetOffsetMax({0, -h});
  ExpectRect(frame->WorldRect(), {0, 0, 1080, 2340 - h});
  // The frame is stretched, so its size delta is just the difference of its offsets, -80. The
  // centre pivot drops by half of that.
  ExpectVec(frame->SizeDelta(), {0, -h});
  ExpectVec(frame->AnchoredPosition(), {0, -h / 2});
  // The bar: stretched along the top edge, its lower-left offset pulled down by H.
  UIRect* bar = Element("Top", canvasObj, {0, 0}, {0, 0})->GetComponent<UIRect>();
  bar->SetAnchorMin({0, 1});
  bar->SetAnchorMax({1, 1});
  bar->SetPivot({0.5f, 1});
  // Position and size delta are still zero, so the upper-right offset stays on the top edge and
  // this one alone gives the height: 0 - (-80) = 80.
  bar->SetOffsetMin({0, -h});
  ExpectRect(bar->WorldRect(), {0, 2340 - h, 1080, h});
}

// The pivot (0.3, 0.6) is neither a centre nor an edge, so an inset that ignored the pivot would
// miss. Each call settles one axis and leaves the other alone, which is why two calls are needed
// for a full rectangle.
TEST_F(UIRectTest, SetInsetAndSizeFromParentEdgePinsToThatEdge) {
  SceneObject* panel = Element("Panel", nullptr, {0, 0}, {400, 300});
  UIRect* r =
      Element("R", panel, {0, 0}, {10, 10}, {0.5f, 0.5f}, {0.3f, 0.6f})->GetComponent<UIRect>();
  r->SetInsetAndSizeFromParentEdge(Edge::Left, 20, 50);
  r->SetInsetAndSizeFromParentEdge(Edge::Top, 30, 40);
  // Left: 340 + 20 = 360. Top: 1320 - 30 - 40 = 1250, because the inset runs from the upper edge
  // down to the rectangle's top.
  ExpectRect(r->WorldRect(), {360, 1250, 50, 40});
  r->SetInsetAndSizeFromParentEdge(Edge::Right, 5, 60);
  r->SetInsetAndSizeFromParentEdge(Edge::Bottom, 15, 25);
  // Right: 740 - 5 - 60 = 675. Bottom: 1020 + 15 = 1035.
  ExpectRect(r->WorldRect(), {675, 1035, 60, 25});
  r->SetSizeWithCurrentAnchors(Axis::Horizontal, 80);
  EXPECT_NEAR(r->WorldRect().width, 80, 1e-3f);
}

// A 200 x 100 rectangle, pivot at its centre, 100 right of and 50 above the canvas centre.
TEST_F(UIRectTest, ScreenPointToLocalPointAtSeveralCanvasScales) {
  UIRect* r = Element("Target", nullptr, {100, 50}, {200, 100})->GetComponent<UIRect>();
  struct Case {
    Vec2 screen;
    float scale;
  } cases[] = {{{1080, 2340}, 1},
               {{540, 1170}, 0.5f},
               {{2160, 4680}, 2},
               {{2340, 1080}, 1},
               {{720, 1560}, 2.0f / 3.0f}};
  // Each expected scale is the shorter side of the screen over 1080, as in 720 / 1080 = 2/3, so
  // turning a 1080 x 2340 screen on its side leaves it at 1.
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
    canvas->SetScreenSize(c.screen);
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f);
    // Read back after each change of screen, because the canvas size can change with it.
    Vec2 canvasCentre = canvas->Size() * 0.5f;
    auto toScreen = [&](Vec2 canvasPoint) { return canvasPoint * c.scale; };
    Vec2 centre = toScreen(canvasCentre + Vec2{100, 50});
    Vec2 local;
    ASSERT_TRUE(r->ScreenPointToLocalPoint(centre, local));
    ExpectVec(local, {0, 0});
    // Local points are measured from the pivot, so the canvas centre lies at (-100, -50), the
    // reverse of the element's own position.
    ASSERT_TRUE(ScreenPointToLocalPointInRectangle(*r, toScreen(canvasCentre), local));
    ExpectVec(local, {-100, -50});
    ASSERT_TRUE(r->ScreenPointToLocalPoint(toScreen(canvasCentre + Vec2{199, 99.5f}), local));
    ExpectVec(local, {99, 49.5f});
    // Inside: lower-left corner included, upper-right excluded.
    EXPECT_TRUE(r->ContainsScreenPoint(toScreen(canvasCentre + Vec2{0.01f, 0.01f})));
    EXPECT_TRUE(RectangleContainsScreenPoint(*r, centre));
    EXPECT_FALSE(r->ContainsScreenPoint(toScreen(canvasCentre + Vec2{200.5f, 50})));
    EXPECT_FALSE(r->ContainsScreenPoint(toScreen(canvasCentre + Vec2{-0.5f, 50})));
  }
}

// Without a canvas there is no scale to convert by. The call reports this by returning false, so
// callers must test the result before they use the local point.
TEST_F(UIRectTest, ARectangleOnNoCanvasCannotConvertScreenPoints) {
  SceneObject* loose = engine.CreateObject("Loose");
  UIRect* r = loose->AddComponent<UIRect>();
  Vec2 local{-7, -7};
  EXPECT_FALSE(r->ScreenPointToLocalPoint({10, 10}, local));
  EXPECT_FALSE(r->ContainsScreenPoint({0, 0}));
}

}  // namespace
}  // namespace tvar::ui::test
