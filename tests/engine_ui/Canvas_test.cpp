/*
 * Checks how a canvas turns a screen size in pixels into a scale factor and a size in canvas
 * units, and where it gets that screen size. The scale cases pass the size in directly; the
 * display test goes through an IDisplay, first the engine's service and then one given to the
 * canvas, with a frame run after each change. The last test nests one canvas in another and shows
 * that only the outer one sets the scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

// A display whose size the test turns; the rest of the kind is inert.
class TestDisplay final : public IDisplay {
 public:
  // Tests turn the display by writing these fields. Nothing announces the change, so the canvas
  // can notice it only by asking again.
  int w = 1080, h = 2340;
  PixelRect safe{0, 0, 1080, 2260};
  int Width() const override { return w; }
  int Height() const override { return h; }
  PixelRect SafeArea() const override { return safe; }
  void SetOrientation(ScreenOrientation) override {}
  ScreenOrientation Orientation() const override { return ScreenOrientation::Portrait; }
  ScreenOrientation CurrentOrientation() const override { return ScreenOrientation::Portrait; }
  void SetAutoRotateToPortrait(bool) override {}
  void SetAutoRotateToPortraitUpsideDown(bool) override {}
  void SetAutoRotateToLandscapeLeft(bool) override {}
  void SetAutoRotateToLandscapeRight(bool) override {}
  bool AutoRotateToPortrait() const override { return true; }
  bool AutoRotateToPortraitUpsideDown() const override { return false; }
  bool AutoRotateToLandscapeLeft() const override { return true; }
  bool AutoRotateToLandscapeRight() const override { return true; }
  void SetNeverSleep(bool) override {}
  bool NeverSleep() const override { return false; }
  void SetTargetFrameRate(int) override {}
  int TargetFrameRate() const override { return 60; }
};

// In the ScaleWithScreenSize cases the scale is (width / 1080)^(1 - match) * (height /
// 2340)^match, and the size is the screen divided by it. For 2340 x 1080 at match 0.5 the ratios
// 2.167 and 0.4615 multiply to 1, so turning the reference screen keeps the scale; a plain average
// would give about 1.31.
TEST(CanvasScale, ForPortraitAndLandscapeDisplays) {
  struct Case {
    const char* name;
    ScaleMode mode;
    float match;
    Vec2 screen;
    float scale;
    Vec2 size;
  } cases[] = {
      {"reference portrait", ScaleMode::ScaleWithScreenSize, 0.5f, {1080, 2340}, 1, {1080, 2340}},
      {"reference turned to landscape",
       ScaleMode::ScaleWithScreenSize,
       0.5f,
       {2340, 1080},
       1,
       {2340, 1080}},
      {"smaller portrait of the same shape",
       ScaleMode::ScaleWithScreenSize,
       0.5f,
       {720, 1560},
       2.0f / 3.0f,
       {1080, 2340}},
      {"taller portrait blends the ratios",
       ScaleMode::ScaleWithScreenSize,
       0.5f,
       {1080, 2400},
       std::sqrt(2400.0f / 2340.0f),
       {1080 / std::sqrt(2400.0f / 2340.0f), 2400 / std::sqrt(2400.0f / 2340.0f)}},
      {"match width, landscape",
       ScaleMode::ScaleWithScreenSize,
       0,
       {2340, 1080},
       2340.0f / 1080,
       {1080, 1080 * 1080.0f / 2340}},
      {"match height, portrait tablet",
       ScaleMode::ScaleWithScreenSize,
       1,
       {1536, 2048},
       2048.0f / 2340,
       {1536 * 2340.0f / 2048, 2340}},
      {"constant pixel size", ScaleMode::ConstantPixelSize, 0.5f, {1080, 2340}, 2, {540, 1170}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    Canvas* canvas = engine.CreateObject("Canvas")->AddComponent<Canvas>();
    canvas->uiScaleMode = c.mode;
    canvas->matchWidthOrHeight = c.match;
    // Set in every case, but only ConstantPixelSize may use it: 1080 x 2340 over 2 gives 540 x
    // 1170.
    canvas->scaleFactor = 2;
    canvas->SetScreenSize(c.screen);
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f);
    EXPECT_NEAR(canvas->Size().x, c.size.x, 1e-2f);
    EXPECT_NEAR(canvas->Size().y, c.size.y, 1e-2f);
    // The root canvas's own rectangle is its size in canvas units.
    canvas->UpdateRect();
    ui::Rect r = canvas->Owner()->GetComponent<UIRect>()->rect();
    EXPECT_NEAR(r.width, c.size.x, 1e-2f);
    EXPECT_NEAR(r.height, c.size.y, 1e-2f);
  }
}

TEST(CanvasDisplay, FollowsTheEngineDisplayEveryFrame) {
  // Declared before the engine and so destroyed after it, which keeps the registered pointer valid
  // for the engine's whole life.
  TestDisplay display;
  Engine engine;
  engine.SetService<IDisplay>(&display);
  SceneObject* root = engine.CreateObject("Canvas");
  Canvas* canvas = root->AddComponent<Canvas>();
  UIRect* rect = root->GetComponent<UIRect>();
  ASSERT_NE(rect, nullptr);
  // No frame has run yet, so adding the component must already have applied the display's size.
  EXPECT_NEAR(rect->rect().height, 2340, 1e-3f);

  display.w = 2340;
  display.h = 1080;
  engine.RunFrames(1);
  EXPECT_NEAR(rect->rect().width, 2340, 1e-3f);
  EXPECT_NEAR(rect->rect().height, 1080, 1e-3f);
  // A display handed to the canvas wins over the engine's.
  TestDisplay other;
  other.w = 540;
  other.h = 1170;
  canvas->SetDisplay(&other);
  engine.RunFrames(1);
  // 540 / 1080 and 1170 / 2340 are both 0.5, so the result does not depend on the match value.
  EXPECT_NEAR(canvas->ScaleFactor(), 0.5f, 1e-5f);
  EXPECT_NEAR(rect->rect().height, 2340, 1e-3f);
}

TEST(CanvasDisplay, NestedCanvasIsAnOrdinaryRectangle) {
  Engine engine;
  SceneObject* root = engine.CreateObject("Canvas");
  Canvas* outer = root->AddComponent<Canvas>();
  outer->SetScreenSize({540, 1170});
  SceneObject* inner = engine.CreateObject("Inner", root);
  inner->AddComponent<Canvas>();
  UIRect* r = inner->GetComponent<UIRect>();
  // The nested canvas keeps the size it is given instead of taking the screen's. 100 units at the
  // outer scale of 0.5 make 50 pixels, centred at x = 245.
  r->SetSizeDelta({100, 100});
  EXPECT_EQ(Canvas::RootCanvasOf(inner), outer);
  EXPECT_FALSE(inner->GetComponent<Canvas>()->IsRootCanvas());
  ui::Rect sr = r->ScreenRect();
  EXPECT_NEAR(sr.width, 50, 1e-4f);
  EXPECT_NEAR(sr.x, (540 - 50) / 2.0f, 1e-3f);
}

}  // namespace
}  // namespace tvar::ui::test
