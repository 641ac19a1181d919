// Simulated input: events show at the next frame, phases and deltas per frame, two fingers,
// the primary pointer, the back key and the device orientation.

#include <gtest/gtest.h>

#include "sim/SimInput.h"

namespace tvar::sim {
namespace {

using TP = TouchPhase;

// Searches by id because the position in the list depends on the order of touching. Gives null for
// a finger that is not listed; the tests dereference the result directly, so they ask just for
// fingers that must be there.
const Touch* Finger(const SimInput& in, int id) {
  for (auto& t : in.Touches())
    if (t.fingerId == id) return &t;
  return nullptr;
}

TEST(SimInput, PhasesAndDeltasFollowTheFrames) {
  SimInput in;
  in.FingerDown(0, {100, 200});
  EXPECT_EQ(in.TouchCount(), 0) << "nothing is seen before the frame's event step";
  // `move`, `to` and `up` are what is injected before the frame, the rest is what the frame must
  // show. The rows share one finger, so each delta is measured from the position in the row
  // before: 130,190 after 100,200 gives 30,-10.
  struct Step {
    bool move;
    Vec2 to;
    bool up;
    TP phase;
    Vec2 position, delta;
  } steps[] = {
      {false, {}, false, TP::Began, {100, 200}, {0, 0}},
      {true, {130, 190}, false, TP::Moved, {130, 190}, {30, -10}},
      {false, {}, false, TP::Stationary, {130, 190}, {0, 0}},
      {true, {130, 190}, false, TP::Stationary, {130, 190}, {0, 0}},  // moved to where it was
      {true, {140, 200}, true, TP::Ended, {140, 200}, {10, 10}},      // moved, then lifted
  };
  for (auto& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.phase));
    if (s.move) in.FingerMove(0, s.to);
    // Lifted after the move, so the last row sees both in one frame: the phase is `Ended`, yet the
    // delta of 10,10 is still reported.
    if (s.up) in.FingerUp(0);
    in.Advance();
    ASSERT_EQ(in.TouchCount(), 1);
    const Touch& t = in.Touches()[0];
    EXPECT_EQ(t.phase, s.phase);
    EXPECT_EQ(t.position, s.position);
    EXPECT_EQ(t.deltaPosition, s.delta);
  }
  in.Advance();
  EXPECT_EQ(in.TouchCount(), 0) << "an ended finger is gone the frame after";
}

TEST(SimInput, SeveralMovesInOneFrameAddUp) {
  SimInput in;
  in.FingerDown(3, {0, 0});
  in.Advance();
  in.FingerMove(3, {10, 0});
  in.FingerMove(3, {25, 5});
  in.Advance();
  // Measured from the position at the last frame, 0,0, to the latest one; the last move alone
  // would give 15,5.
  EXPECT_EQ(in.Touches()[0].deltaPosition, Vec2(25, 5));
  EXPECT_EQ(in.Touches()[0].fingerId, 3);
}

TEST(SimInput, ADownAndUpInjectedTogetherStillTakeTwoFrames) {
  SimInput in;
  in.FingerDown(0, {5, 6});
  in.FingerMove(0, {7, 8});
  in.FingerUp(0);
  // The first frame takes the down and leaves the move and the up queued. Otherwise a quick tap
  // would begin and end within one frame and `Began` would never be seen. The position is
  // therefore still 5,6 here and becomes 7,8 in the next frame.
  in.Advance();
  ASSERT_EQ(in.TouchCount(), 1);
  EXPECT_EQ(in.Touches()[0].phase, TP::Began);
  EXPECT_EQ(in.Touches()[0].position, Vec2(5, 6));
  EXPECT_TRUE(in.PointerDown());
  in.Advance();
  EXPECT_EQ(in.Touches()[0].phase, TP::Ended);
  EXPECT_EQ(in.Touches()[0].position, Vec2(7, 8));
  EXPECT_TRUE(in.PointerUp());
  in.Advance();
  EXPECT_EQ(in.TouchCount(), 0);
  // Nothing may stay behind in the queue once the finger is gone.
  EXPECT_EQ(in.QueuedEvents(), 0u);
}

TEST(SimInput, TwoFingersAreListedInTheOrderTheyWentDown) {
  SimInput in;
  in.FingerDown(7, {100, 100});
  in.Advance();
  // Events of different fingers do not wait for each other: the down of 2 and the move of 7 both
  // show in the next frame.
  in.FingerDown(2, {300, 100});
  in.FingerMove(7, {90, 100});
  in.Advance();
  ASSERT_EQ(in.TouchCount(), 2);
  // Finger 7 comes before 2, so the list is not sorted by id.
  EXPECT_EQ(in.Touches()[0].fingerId, 7);
  EXPECT_EQ(in.Touches()[0].phase, TP::Moved);
  EXPECT_EQ(in.Touches()[0].deltaPosition, Vec2(-10, 0));
  EXPECT_EQ(in.Touches()[1].fingerId, 2);
  EXPECT_EQ(in.Touches()[1].phase, TP::Began);
  in.FingerMove(7, {80, 100});
  in.FingerMove(2, {320, 110});
  in.Advance();
  EXPECT_EQ(Finger(in, 7)->deltaPosition, Vec2(-10, 0));
  EXPECT_EQ(Finger(in, 2)->deltaPosition, Vec2(20, 10));
  EXPECT_EQ(Finger(in, 2)->phase, TP::Moved);
  // A lifted finger keeps its place for the frame that reports `Ended`; finger 2 moves up to the
  // front one frame later.
  in.FingerUp(7);
  in.Advance();
  EXPECT_EQ(Finger(in, 7)->phase, TP::Ended);
  EXPECT_EQ(Finger(in, 2)->phase, TP::Stationary);
  in.Advance();
  ASSERT_EQ(in.TouchCount(), 1);
  EXPECT_EQ(in.Touches()[0].fingerId, 2);
}

TEST(SimInput, ThePrimaryPointerIsTheFirstFinger) {
  SimInput in;
  EXPECT_FALSE(in.PointerHeld());
  in.FingerDown(1, {10, 20});
  in.Advance();
  EXPECT_TRUE(in.PointerDown());
  EXPECT_TRUE(in.PointerHeld());
  EXPECT_EQ(in.PointerPosition(), Vec2(10, 20));
  in.FingerDown(2, {500, 500});
  in.FingerMove(1, {15, 25});
  in.Advance();
  EXPECT_FALSE(in.PointerDown()) << "a second finger is not the pointer";
  EXPECT_TRUE(in.PointerHeld());
  EXPECT_EQ(in.PointerPosition(), Vec2(15, 25));
  in.FingerUp(1);
  in.Advance();
  // In the frame of the lift `PointerUp` is true and `PointerHeld` is already false.
  EXPECT_TRUE(in.PointerUp());
  EXPECT_FALSE(in.PointerHeld());
  in.FingerMove(2, {510, 500});
  in.Advance();
  EXPECT_FALSE(in.PointerHeld()) << "the second finger does not take over";
  EXPECT_FALSE(in.PointerUp());
  EXPECT_EQ(in.PointerPosition(), Vec2(15, 25)) << "keeps the last position";
  in.FingerUp(2);
  // Two frames are needed: the first reports `Ended`, the second drops the finger. Only then is
  // the screen empty, so that the next finger down becomes the pointer.
  in.Advance();
  in.Advance();
  in.FingerDown(2, {1, 2});
  in.Advance();
  EXPECT_TRUE(in.PointerDown()) << "a finger down on an empty screen is the pointer again";
  EXPECT_EQ(in.PointerPosition(), Vec2(1, 2));
}

TEST(SimInput, BackKeyHoldsForOneFrameAndOrientationShowsAtTheNextFrame) {
  SimInput in;
  in.PressBack();
  // Two presses before one frame are not merged; they are handed out one per frame.
  in.PressBack();
  // Set after both presses, yet it shows in the first frame, while the second press is still
  // waiting.
  in.SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  EXPECT_FALSE(in.BackKeyDown());
  EXPECT_EQ(in.GetDeviceOrientation(), DeviceOrientation::Portrait);
  in.Advance();
  EXPECT_TRUE(in.BackKeyDown());
  EXPECT_EQ(in.GetDeviceOrientation(), DeviceOrientation::LandscapeLeft);
  in.Advance();
  EXPECT_TRUE(in.BackKeyDown()) << "the second press is the next frame's";
  in.Advance();
  EXPECT_FALSE(in.BackKeyDown());
}

TEST(SimInput, EventsForFingersThatAreNotHeldAreIgnored) {
  SimInput in;
  // No finger 4 is down yet, so neither event may create a touch.
  in.FingerMove(4, {1, 1});
  in.FingerUp(4);
  in.Advance();
  EXPECT_EQ(in.TouchCount(), 0);
  in.FingerDown(4, {1, 1});
  in.Advance();
  in.FingerDown(4, {9, 9});  // already held
  in.Advance();
  ASSERT_EQ(in.TouchCount(), 1);
  // The repeated down changes neither the position nor the phase: it does not jump to 9,9 and does
  // not begin again.
  EXPECT_EQ(in.Touches()[0].position, Vec2(1, 1));
  EXPECT_EQ(in.Touches()[0].phase, TP::Stationary);
}

}  // namespace
}  // namespace tvar::sim
