/*
 * Presses, moves and releases simulated pointers over a touch area and checks, frame by frame,
 * what csUIMultiMove hands to its two callbacks. With one pointer held, a step calls the
 * one-finger callback and then the two-pointer callback without a list; with two or more it makes
 * just the two-pointer call, with the first two in table order; with none it makes that call
 * without a list. The table behind this order is also tested on its own, since the place a new
 * finger takes decides which pair is reported.
 */
#include "preview/csUIMultiMove.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

// A touch area with a tracker whose callbacks write what they get, one line per call:
// "one <id> <dx>,<dy>" and "two none" or "two <id>,<id>".
class MultiMoveTest : public UiTest {
 protected:
  MultiMoveTest() {
    area = ImageRect("TouchArea", nullptr, {0, 0}, {800, 800});
    ImageRect("Outside", nullptr, {0, 900}, {800, 400});
    tracker = area->AddComponent<csUIMultiMove>();
    tracker->Init(
        [this](PointerEventData& d) {
          calls.push_back("one " + std::to_string(d.pointerId) + " " + Num(d.delta.x) + "," +
                          Num(d.delta.y));
        },
        [this](const csUIMultiMove::PointerList* list) {
          if (!list) {
            calls.push_back("two none");
            return;
          }
          std::string s = "two";
          for (size_t i = 0; i < list->size(); ++i)
            s += (i ? "," : " ") + std::to_string((*list)[i]->pointerId);
          calls.push_back(s);
          // Copies the list but not the records it points to, so a test can look at position and
          // delta after the frame has run.
          lastList = *list;
        });
  }
  static std::string Num(float v) { return std::to_string(static_cast<int>(v)); }
  // The calls of one more frame.
  std::vector<std::string> Frame() {
    // Input queued before this call is handled in the frame it runs, so a press shows up in the
    // calls returned here.
    calls.clear();
    engine.RunFrames(1);
    return calls;
  }
  using Calls = std::vector<std::string>;

  SceneObject* area = nullptr;
  csUIMultiMove* tracker = nullptr;
  std::vector<std::string> calls;
  // Holds the list of the latest call that had one. Frame() does not clear it.
  csUIMultiMove::PointerList lastList;
};

// The places go from [1, 2, 3] to [free, 2, 3] when finger 1 lifts, so the pair is 2,3. Finger 4
// takes the free place, giving [4, 2, 3] and the pair 4,2. Lifting 2 leaves 4,3.
TEST_F(MultiMoveTest, FreedPlacesAreReusedSoTheNewestFingerTakesTheReleasedOnesPlace) {
  input.Down(1, AtCentre({-300, 0}));
  input.Down(2, AtCentre({0, 0}));
  input.Down(3, AtCentre({300, 0}));
  EXPECT_EQ(Frame(), (Calls{"two 1,2"}));
  input.Up(1);
  EXPECT_EQ(Frame(), (Calls{"two 2,3"}));
  input.Down(4, AtCentre({-200, 200}));
  EXPECT_EQ(Frame(), (Calls{"two 4,2"}));
  input.Up(2);
  EXPECT_EQ(Frame(), (Calls{"two 4,3"}));
  EXPECT_EQ(tracker->dicPointerData.Ids(), (std::vector<int>{4, 3}));
}

// The callbacks run every frame, not just on a change, so a resting finger is reported again and
// the empty state keeps being announced.
TEST_F(MultiMoveTest, OneFingerHeldStillGetsAZeroDeltaThenTheTwoPointerCallbackGetsNoList) {
  input.Down(7, AtCentre({0, 0}));
  EXPECT_EQ(Frame(), (Calls{"one 7 0,0", "two none"}));
  EXPECT_EQ(Frame(), (Calls{"one 7 0,0", "two none"}));
  input.Up(7);
  EXPECT_EQ(Frame(), (Calls{"two none"}));
  EXPECT_EQ(Frame(), (Calls{"two none"}));
  EXPECT_EQ(tracker->dicPointerData.Count(), 0);
}

TEST_F(MultiMoveTest, RecordsAreReadLiveEvenForMovesBelowTheDragThreshold) {
  // 3 pixels a frame never starts a drag (threshold 10), so no OnDrag replaces the record:
  // the step sees this frame's delta only because it holds the event system's own record.
  input.Down(0, AtCentre({0, 0}));
  Frame();
  input.MoveTo(0, AtCentre({3, 0}));
  EXPECT_EQ(Frame(), (Calls{"one 0 3,0", "two none"}));
  // The delta is counted from the previous frame and not from the press: going from (3, 0) to (3,
  // -2) gives 0,-2, and a frame without movement gives zero.
  input.MoveTo(0, AtCentre({3, -2}));
  EXPECT_EQ(Frame(), (Calls{"one 0 0,-2", "two none"}));
  EXPECT_EQ(Frame(), (Calls{"one 0 0,0", "two none"}));

  input.Down(1, AtCentre({100, 100}));
  Frame();
  input.MoveTo(1, AtCentre({150, 100}));
  Frame();
  ASSERT_EQ(lastList.size(), 2u);
  EXPECT_EQ(lastList[1]->position, AtCentre({150, 100}));
  EXPECT_EQ(lastList[1]->delta, (Vec2{50, 0}));
  EXPECT_EQ(lastList[0]->delta, (Vec2{0, 0}));
}

// A pointer belongs to the area by where it was pressed. Once it has left, coming back does not
// restore it; that takes a new press.
TEST_F(MultiMoveTest, OnlyPressesOnTheAreaCountAndLeavingItEndsThePointer) {
  struct Case {
    const char* name;
    Vec2 press;
    std::vector<Vec2> moves;  // one a frame
    Calls last;               // the calls of the frame after the last move
  } cases[] = {
      {"pressed outside, dragged onto the area",
       AtCentre({0, 900}),
       {AtCentre({0, 600}), AtCentre({0, 0})},
       {"two none"}},
      {"pressed on it, slid off", AtCentre({0, 0}), {AtCentre({0, 900})}, {"two none"}},
      {"slid off and back on",
       AtCentre({0, 0}),
       {AtCentre({0, 900}), AtCentre({0, 0})},
       {"two none"}},
      {"pressed on it, dragged within it",
       AtCentre({0, 0}),
       {AtCentre({100, 0}), AtCentre({200, 0})},
       {"one 5 0,0", "two none"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    input.Down(5, c.press);
    Frame();
    for (Vec2 m : c.moves) {
      input.MoveTo(5, m);
      Frame();
    }
    // One more frame without movement, which is why the pointer that stayed within the area
    // reports a zero delta.
    EXPECT_EQ(Frame(), c.last);
    // The cases share one tracker and pointer id 5, so each must end released and with an empty
    // table before the next starts.
    input.Up(5);
    Frame();
    EXPECT_EQ(tracker->dicPointerData.Count(), 0);
  }
}

// The drag swaps in a record under the same id without removing the entry, so finger 1 stays first
// in the pair.
TEST_F(MultiMoveTest, DragKeepsTheEntryInItsPlace) {
  input.Down(1, AtCentre({-100, 0}));
  input.Down(2, AtCentre({100, 0}));
  Frame();
  input.MoveTo(1, AtCentre({-100, 300}));  // a drag of the first finger
  EXPECT_EQ(Frame(), (Calls{"two 1,2"}));
  EXPECT_EQ(lastList[0]->position, AtCentre({-100, 300}));
}

// Hiding stops the callbacks but does not end the held pointer, which is reported again without a
// new press once the area is shown.
TEST_F(MultiMoveTest, AHiddenAreaRunsNoStepAndKeepsItsTable) {
  input.Down(3, AtCentre({0, 0}));
  Frame();
  area->SetActive(false);
  EXPECT_EQ(Frame(), Calls{});
  EXPECT_EQ(tracker->dicPointerData.Count(), 1);
  area->SetActive(true);
  EXPECT_EQ(Frame(), (Calls{"one 3 0,0", "two none"}));
}

// The mouse's left button comes through the same path under pointer id -1.
TEST_F(MultiMoveTest, TheMouseIsOnePointerToo) {
  input.MouseDown(AtCentre({0, 0}));
  EXPECT_EQ(Frame(), (Calls{"one -1 0,0", "two none"}));
  input.MouseUp();
  EXPECT_EQ(Frame(), (Calls{"two none"}));
}

TEST_F(MultiMoveTest, EitherCallbackMayBeMissingAndInitReplacesBoth) {
  int twos = 0;
  // A missing one-finger callback is skipped and the two-pointer call still follows it in the same
  // step.
  tracker->Init(nullptr, [&](const csUIMultiMove::PointerList* list) {
    EXPECT_EQ(list, nullptr);
    ++twos;
  });
  input.Down(0, AtCentre({0, 0}));
  EXPECT_EQ(Frame(), Calls{});
  EXPECT_EQ(twos, 1);
  // The counter stays at 1 because this call removes the earlier callback as well.
  tracker->Init(nullptr, nullptr);
  EXPECT_EQ(Frame(), Calls{});
  EXPECT_EQ(twos, 1);
}

// With one finger down the two-pointer call would normally follow in the same step. The first
// callback destroys the area and its tracker, so the step must stop there and the count stays 0.
TEST_F(MultiMoveTest, ACallbackThatDestroysTheTrackerEndsTheStep) {
  int twos = 0;
  tracker->Init([&](PointerEventData&) { engine.Destroy(area); },
                [&](const csUIMultiMove::PointerList*) { ++twos; });
  input.Down(0, AtCentre({0, 0}));
  Frame();
  EXPECT_EQ(twos, 0);
}

// Freed places work as a stack. After 1, 2, 3 and the removal of 1 and then 3, id 4 takes the
// place of 3 and id 5 that of 1, giving 5, 2, 4. Emptying the table keeps the stack, so a refill
// can come out reversed: 6, 5.
TEST(PointerTable, OrderFollowsInsertionWithFreedPlacesReusedLastFreedFirst) {
  struct Op {
    char kind;  // '+' add, '-' remove
    int id;
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    std::vector<int> order;
  } cases[] = {
      {"insertion order", {{'+', 1}, {'+', 2}, {'+', 3}}, {1, 2, 3}},
      {"a removal leaves the rest in order", {{'+', 1}, {'+', 2}, {'+', 3}, {'-', 2}}, {1, 3}},
      {"the newest removal's place is taken first",
       {{'+', 1}, {'+', 2}, {'+', 3}, {'-', 1}, {'-', 3}, {'+', 4}, {'+', 5}},
       {5, 2, 4}},
      {"after all places are taken again, new ones go to the end",
       {{'+', 1}, {'+', 2}, {'-', 1}, {'+', 3}, {'+', 4}},
       {3, 2, 4}},
      {"emptied and refilled",
       {{'+', 1}, {'+', 2}, {'-', 1}, {'-', 2}, {'+', 5}, {'+', 6}},
       {6, 5}},
      {"a second add of an id changes nothing", {{'+', 1}, {'+', 2}, {'+', 1}}, {1, 2}},
      {"removing an absent id changes nothing", {{'+', 1}, {'-', 9}, {'+', 2}}, {1, 2}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    csUIMultiMove::PointerTable table;
    for (const Op& op : c.ops) {
      if (op.kind == '+')
        table.Add(op.id, std::make_shared<PointerEventData>());
      else
        table.Remove(op.id);
    }
    EXPECT_EQ(table.Ids(), c.order);
    EXPECT_EQ(table.Count(), static_cast<int>(c.order.size()));
  }
}

// Add refuses an id that is present and Replace one that is absent; both then return false and
// leave the table as it was. Find gives a pointer to the stored record handle, or null for an
// unknown id.
TEST(PointerTable, ARepeatedDownKeepsTheFirstRecordAndReplaceNeverAdds) {
  csUIMultiMove::PointerTable table;
  auto first = std::make_shared<PointerEventData>();
  auto second = std::make_shared<PointerEventData>();
  EXPECT_TRUE(table.Add(1, first));
  EXPECT_FALSE(table.Add(1, second));
  EXPECT_EQ(*table.Find(1), first);
  EXPECT_FALSE(table.Replace(2, second));
  EXPECT_EQ(table.Find(2), nullptr);
  EXPECT_TRUE(table.Replace(1, second));
  EXPECT_EQ(*table.Find(1), second);
}

}  // namespace
}  // namespace tvar::ui::test
