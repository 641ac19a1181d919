#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

// A 600 x 400 viewport at the canvas centre with a 600 x 2000 content pinned to its top.
class ScrollTest : public UiTest {
 protected:
  ScrollTest() {
    view = ImageRect("View", nullptr, {0, 0}, {600, 400});
    view->AddComponent<RectMask2D>();
    scroll = view->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    content =
        Element("Content", view, {0, 0}, {600, 2000}, {0.5f, 1}, {0.5f, 1})->GetComponent<UIRect>();
    scroll->content = content;
    engine.RunFrames(1);
  }
  float Y() const { return content->AnchoredPosition().y; }
  SceneObject* view;
  ScrollRect* scroll;
  UIRect* content;
};

TEST_F(ScrollTest, InertiaDecaysByTheDecelerationRateAndStops) {
  content->SetAnchoredPosition({0, 500});
  scroll->velocity = {0, 1000};
  float prevV = 1000, prevY = Y();
  for (int i = 0; i < 30; ++i) {
    engine.RunFrames(1);
    EXPECT_LT(scroll->velocity.y, prevV);
    EXPECT_GT(Y(), prevY);
    prevV = scroll->velocity.y;
    prevY = Y();
  }
  // Half a second: v = 1000 x 0.135 ^ 0.5, whatever the frame steps.
  EXPECT_NEAR(scroll->velocity.y, 1000 * std::pow(0.135f, 0.5f), 0.5f);
  engine.RunFrames(600);
  EXPECT_EQ(scroll->velocity.y, 0);
  float rest = Y();
  engine.RunFrames(10);
  EXPECT_EQ(Y(), rest);
  // Stopped well before the far end (1600): it decayed, it did not run out of content.
  EXPECT_LT(rest, 1600);
}

TEST_F(ScrollTest, StopMovementHoldsTheContentWhereItIsSet) {
  content->SetAnchoredPosition({0, 500});
  scroll->velocity = {0, 1500};
  engine.RunFrames(3);
  scroll->StopMovement();
  content->SetAnchoredPosition({0, 0});  // back to the top, as the catalogue does
  engine.RunFrames(20);
  EXPECT_EQ(Y(), 0);
  EXPECT_EQ(scroll->velocity, Vec2{});
}

TEST_F(ScrollTest, DraggingMovesTheContentWithTheFingerAndThrows) {
  Vec2 start = AtCentre({0, -100});
  input.Down(0, start);
  engine.RunFrames(1);
  input.MoveTo(0, start + Vec2{0, 20});  // past the threshold: the drag starts here
  engine.RunFrames(1);
  for (int i = 1; i <= 10; ++i) {
    input.MoveTo(0, start + Vec2{0, 20.0f + 15.0f * static_cast<float>(i)});
    engine.RunFrames(1);
  }
  EXPECT_NEAR(Y(), 150, 1e-3f);
  EXPECT_TRUE(scroll->IsDragging());
  input.Up(0);
  engine.RunFrames(1);
  EXPECT_FALSE(scroll->IsDragging());
  // 15 units a frame at 60 frames a second, measured with smoothing: well on the way to 900.
  EXPECT_GT(scroll->velocity.y, 500);
  float atRelease = Y();
  engine.RunFrames(10);
  EXPECT_GT(Y(), atRelease + 50);
  // A new press stops the motion at once.
  input.Down(1, AtCentre({0, 0}));
  engine.RunFrames(1);
  EXPECT_EQ(scroll->velocity, Vec2{});
}

TEST_F(ScrollTest, ElasticPullsAnOverscrollBackAndClampedNeverLeaves) {
  // Dragged down past the top: the content follows with resistance, then springs back.
  Vec2 start = AtCentre({0, 0});
  input.Down(0, start);
  engine.RunFrames(1);
  input.MoveTo(0, start + Vec2{0, -20});
  engine.RunFrames(1);
  input.MoveTo(0, start + Vec2{0, -220});
  engine.RunFrames(1);
  EXPECT_LT(Y(), 0);
  EXPECT_GT(Y(), -200);  // resisted
  input.Up(0);
  engine.RunFrames(120);
  EXPECT_NEAR(Y(), 0, 0.5f);

  scroll->movementType = MovementType::Clamped;
  input.Down(2, start);
  engine.RunFrames(1);
  input.MoveTo(2, start + Vec2{0, -20});
  engine.RunFrames(1);
  input.MoveTo(2, start + Vec2{0, -220});
  engine.RunFrames(1);
  EXPECT_NEAR(Y(), 0, 1e-3f);
  input.Up(2);
  engine.RunFrames(1);
  // And past the bottom end (content 2000, view 400: y at most 1600).
  content->SetAnchoredPosition({0, 1590});
  scroll->velocity = {0, 3000};
  engine.RunFrames(30);
  EXPECT_NEAR(Y(), 1600, 1e-3f);
}

TEST_F(ScrollTest, NormalizedPositionRunsFromBottomToTop) {
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1, 1e-4f);
  content->SetAnchoredPosition({0, 1600});
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-4f);
  scroll->SetVerticalNormalizedPosition(0.25f);
  EXPECT_NEAR(Y(), 1200, 1e-3f);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.25f, 1e-4f);
}

TEST_F(ScrollTest, ContentSizedByItsLayoutScrollsToItsEnd) {
  // Cards laid out by a vertical list: the scrollable length follows the shown cards.
  auto* list = content->Owner()->AddComponent<VerticalLayoutGroup>();
  list->SetChildForceExpandHeight(false);
  for (int i = 0; i < 6; ++i)
    Element("Card" + std::to_string(i), content->Owner(), {0, 0}, {600, 100});
  engine.RunFrames(1);
  EXPECT_NEAR(content->WorldRect().height, 600, 1e-3f);
  scroll->SetVerticalNormalizedPosition(0);
  EXPECT_NEAR(Y(), 200, 1e-3f);
  content->Owner()->Child(5)->SetActive(false);
  content->Owner()->Child(4)->SetActive(false);
  engine.RunFrames(1);
  EXPECT_NEAR(content->WorldRect().height, 400, 1e-3f);
  engine.RunFrames(120);  // the elastic end pulls it back within the shorter content
  EXPECT_NEAR(Y(), 0, 0.5f);
}

}  // namespace
}  // namespace tvar::ui::test
