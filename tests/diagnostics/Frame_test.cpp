// The frame counter: the rate of the last frame as "N0".

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/csFrame.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

class FrameCounter : public DataHubFixture {
 protected:
  // The hub and the counter are built in one batch, so no lifecycle call runs until EndBatch, by
  // which time the hub has its setup and the overlay.
  void Build(bool isConsole) {
    engine.BeginBatch();
    SceneObject* overlay = engine.CreateObject("Console");
    SceneObject* fps = engine.CreateObject("FPS", overlay);
    text = fps->AddComponent<ui::Text>();
    frame = fps->AddComponent<csFrame>();
    HubSetup s;
    s.isConsole = isConsole;
    s.console = overlay;
    AddHub(engine, s);
    engine.EndBatch();
  }
  FixedClock& Clock() { return static_cast<FixedClock&>(engine.GetClock()); }

  ui::Text* text = nullptr;
  csFrame* frame = nullptr;
};

TEST_F(FrameCounter, ShowsTheRateOfTheLastFrame) {
  Build(true);
  struct Case {
    double step;
    const char* shown;
  } cases[] = {
      {1.0 / 60.0, "60"},   {1.0 / 30.0, "30"},
      {1.0 / 144.0, "144"}, {2.0, "1"},  // 0.5 frames per second: halves away from zero
      {0.4, "3"},                        // 1 / 0.4f is 2.5 in float (2.4999999 in double)
      {1.0 / 59.6, "60"},   {0.0001, "10,000"},
      {1.0 / 60.0, "60"},  // not averaged: the last frame alone
  };
  // Every case runs exactly one frame, so a counter that averaged would carry the previous step
  // into the text. 1 / 59.6 gives 59.6 and rounds to "60".
  for (auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Clock().SetStep(c.step);
    engine.RunFrames(1);
    EXPECT_EQ(text->GetText(), c.shown);
  }
}

TEST_F(FrameCounter, FrameOfZeroDurationLeavesTheText) {
  Build(true);
  engine.RunFrames(1);
  ASSERT_EQ(text->GetText(), "60");
  Clock().SetStep(0);
  engine.RunFrames(2);
  EXPECT_EQ(text->GetText(), "60");
  Clock().SetStep(0.05);
  // The step is 0.05 here, yet the text must stay at "60": the rate follows scaled time. With the
  // scale back at 1 the same step shows "20".
  engine.SetTimeScale(0);
  engine.RunFrames(1);
  EXPECT_EQ(text->GetText(), "60");
  engine.SetTimeScale(1);
  engine.RunFrames(1);
  EXPECT_EQ(text->GetText(), "20");
}

TEST_F(FrameCounter, InertWithoutInit) {
  Build(false);
  // The overlay is shown by hand, so a hidden parent cannot be the reason why the counter stays
  // inert.
  frame->Owner()->Parent()->SetActive(true);
  engine.RunFrames(3);
  EXPECT_FALSE(frame->isActive);
  EXPECT_EQ(text->GetText(), "");
}

}  // namespace
}  // namespace tvar::test
