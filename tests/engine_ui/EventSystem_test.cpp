/*
 * Checks the path from a screen point to a click. Raycasts find the topmost element, the event
 * system turns touches or the mouse into down, up, click and exit events for the nearest handler
 * above that element, and buttons and scroll views react to them. Input is set on the fixture's
 * fake device and takes effect when the next frame runs, so the tests alternate input calls with
 * RunFrames. Recorders write the events to a log, whose exact order is compared.
 */
#include <gtest/gtest.h>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

// Around the canvas centre, Panel covers -300 to 300 both ways, Button x -150 to 150 and Later x
// 50 to 350. The two overlap from 50 to 150, so x = 100 tests their order and x = -100 hits Button
// alone.
class HitTest : public UiTest {
 protected:
  HitTest() {
    back = ImageRect("Back", nullptr, {0, 0}, {1080, 2340});
    panel = ImageRect("Panel", back, {0, 0}, {600, 600});
    button = ImageRect("Button", panel, {0, 0}, {300, 100});
    label = Fill("Label", button);
    label->AddComponent<Text>()->SetText("OK");               // not a raycast target
    later = ImageRect("Later", panel, {200, 0}, {300, 100});  // overlaps the button's right half
    overlay = Fill("Overlay", canvasObj);
    // Fully transparent, yet it must still take hits: visibility by colour plays no part in the
    // raycast.
    overlay->AddComponent<Image>()->color = Color::Clear();
    overlay->SetActive(false);
  }
  // Raycasts directly, without a frame, so each change to the tree must count at once.
  std::string TopAt(Vec2 screen) {
    RaycastResult r = UiSystem::Of(engine).Raycast(screen);
    return r.IsValid() ? r.gameObject->Name() : "(none)";
  }
  SceneObject *back, *panel, *button, *label, *later, *overlay;
};

TEST_F(HitTest, TopmostRaycastTargetIsTheLastDrawn) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Vec2 at;
    const char* want;
  } cases[] = {
      {"child over its parent", [] {}, AtCentre({-100, 0}), "Button"},
      {"a text that is no raycast target lets the hit through", [] {}, AtCentre({-140, 0}),
       "Button"},
      {"a later sibling over an earlier one", [] {}, AtCentre({100, 0}), "Later"},
      {"outside the children, the panel", [] {}, AtCentre({0, 250}), "Panel"},
      {"outside the panel, the background", [] {}, AtCentre({0, 400}), "Back"},
      {"a hidden element takes no hits", [this] { button->SetActive(false); }, AtCentre({-100, 0}),
       "Panel"},
      {"a disabled image takes no hits",
       [this] { button->GetComponent<Image>()->SetEnabled(false); }, AtCentre({-100, 0}), "Panel"},
      {"raycastTarget off", [this] { button->GetComponent<Image>()->raycastTarget = false; },
       AtCentre({-100, 0}), "Panel"},
      {"a shown overlay blocks everything", [this] { overlay->SetActive(true); },
       AtCentre({-100, 0}), "Overlay"},
      {"moving a child first puts it under its sibling", [this] { later->SetSiblingIndex(0); },
       AtCentre({100, 0}), "Button"},
      {"outside the canvas", [] {}, {-5, 10}, "(none)"},
  };
  // The cases share one tree, so each change is undone before the next case.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(TopAt(c.at), c.want);
    // Undo.
    button->SetActive(true);
    button->GetComponent<Image>()->SetEnabled(true);
    button->GetComponent<Image>()->raycastTarget = true;
    overlay->SetActive(false);
    // Later was created after Button, so 1 is its original place among Panel's children.
    later->SetSiblingIndex(1);
  }
}

TEST_F(HitTest, HigherSortingOrderCanvasIsOnTopEvenWhenCreatedFirst) {
  // A second canvas created after the first, but sorted below it.
  SceneObject* low = engine.CreateObject("LowCanvas");
  Canvas* lowCanvas = low->AddComponent<Canvas>();
  lowCanvas->SetScreenSize({1080, 2340});
  lowCanvas->sortingOrder = -1;
  // Larger than the screen, so it lies under or over every point and only the sorting order
  // decides.
  ImageRect("LowImage", low, {0, 0}, {2000, 3000});
  EXPECT_EQ(TopAt(AtCentre({-100, 0})), "Button");
  // No frame runs before the next raycast, so the order must be read afresh and not kept from an
  // earlier sort.
  lowCanvas->sortingOrder = 5;
  EXPECT_EQ(TopAt(AtCentre({-100, 0})), "LowImage");
}

TEST_F(HitTest, RectMaskClipsHitsToItsRectangle) {
  panel->AddComponent<RectMask2D>();
  // Covers y 250 to 450 while the mask ends at 300: 260 lies inside both, 320 only in the part cut
  // off.
  SceneObject* sticking = ImageRect("SticksOut", panel, {0, 350}, {200, 200});
  // Inside the mask: hit. The part outside the panel belongs to what lies under it.
  EXPECT_EQ(TopAt(AtCentre({0, 260})), "SticksOut");
  EXPECT_EQ(TopAt(AtCentre({0, 320})), "Back");
  sticking->GetComponent<UIRect>()->SetAnchoredPosition({0, 0});
  // As Panel's last child it also lies over Button once it is moved to the centre.
  EXPECT_EQ(TopAt(AtCentre({0, 0})), "SticksOut");
}

// Area reaches up to y 400 from the centre and Outside covers 600 to 800, so y = 500 hits nothing.
// Only Area has a Recorder at first; BackInput is there to be hit and pass its events on to its
// parent.
class PointerTest : public UiTest {
 protected:
  PointerTest() {
    area = ImageRect("Area", nullptr, {0, 0}, {800, 800});
    rec = area->AddComponent<Recorder>();
    rec->log = &log;
    inner = ImageRect("BackInput", area, {0, 0}, {200, 200});  // no handlers of its own
    outside = ImageRect("Outside", nullptr, {0, 700}, {800, 200});
  }
  SceneObject *area, *inner, *outside;
  Recorder* rec = nullptr;
  std::vector<std::string> log;
};

TEST_F(PointerTest, EventsBubbleToTheNearestHandlerAndNameTheTopmostElement) {
  Tap(AtCentre({0, 0}));
  // Up comes before click, and the exit comes last, once the finger has gone.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "up Area", "click Area", "exit Area"}));
  // The topmost element under the pointer, not the handler's object.
  EXPECT_EQ(rec->lastRaycastName, "BackInput");
}

TEST_F(PointerTest, ClickNeedsDownAndUpOnTheSameObject) {
  input.Down(0, AtCentre({0, 0}));
  engine.RunFrames(1);
  input.MoveTo(0, AtCentre({0, 700}));  // onto an element that is not part of the area
  engine.RunFrames(1);
  input.Up(0);
  engine.RunFrames(1);
  // The up goes to the object that was pressed, wherever the finger is by then; the click is
  // dropped because the release is over something else.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "exit Area", "up Area"}));
}

TEST_F(PointerTest, PressOnOneElementAndReleaseOnAnotherClicksNeither) {
  Recorder* other = outside->AddComponent<Recorder>();
  // Both recorders write to one log, so the order of events across the two objects can be
  // compared.
  other->log = &log;
  input.Down(0, AtCentre({0, 0}));
  engine.RunFrames(1);
  input.MoveTo(0, AtCentre({0, 700}));
  engine.RunFrames(1);
  input.Up(0);
  engine.RunFrames(1);
  // Outside gets neither the up nor a click, only the exit when the finger leaves the screen above
  // it.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "exit Area", "up Area", "exit Outside"}));
}

TEST_F(PointerTest, AFingerAlreadyDownWhenTheSystemStartsIsNotTracked) {
  eventSystem->SetEnabled(false);
  input.Down(0, AtCentre({0, 0}));
  // The finger goes down in a frame the disabled system does not handle, so later it sees only a
  // touch already under way.
  engine.RunFrames(1);
  eventSystem->SetEnabled(true);
  input.MoveTo(0, AtCentre({10, 0}));
  engine.RunFrames(1);
  EXPECT_TRUE(eventSystem->Pointers().empty());
  input.Up(0);
  engine.RunFrames(1);
  EXPECT_TRUE(log.empty());
}

TEST_F(PointerTest, MovingWithinTheAreaDoesNotExitIt) {
  input.Down(0, AtCentre({0, 0}));  // on BackInput, a child of the area
  engine.RunFrames(1);
  input.MoveTo(0, AtCentre({300, 0}));  // still on the area, off the child
  engine.RunFrames(1);
  // Leaving the child is no exit for Area, since the element now under the finger is still handled
  // by Area.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area"}));
  input.MoveTo(0, AtCentre({0, 500}));  // off the area onto nothing
  engine.RunFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "exit Area"}));
  // Coming back and releasing over the area still clicks: the press belongs to the area.
  input.MoveTo(0, AtCentre({0, 0}));
  engine.RunFrames(1);
  input.Up(0);
  engine.RunFrames(1);
  // No scroll view lies above Area to take over the drag, so the distance moved does not cost it
  // the click.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "exit Area", "up Area", "click Area",
                                           "exit Area"}));
}

TEST_F(PointerTest, TwoFingersHaveTheirOwnRecordsWithPerFrameDeltas) {
  // The ids are neither consecutive nor zero-based, so a record that used its index as id would
  // fail.
  input.Down(3, AtCentre({-100, 0}));
  input.Down(7, AtCentre({100, 0}));
  engine.RunFrames(1);
  ASSERT_EQ(eventSystem->Pointers().size(), 2u);
  ASSERT_EQ(rec->downs.size(), 2u);
  // These are pointers to the records, not copies, which lets the later checks see each frame's
  // changes.
  auto f3 = rec->downs[0], f7 = rec->downs[1];
  EXPECT_EQ(f3->pointerId, 3);
  EXPECT_EQ(f7->pointerId, 7);
  EXPECT_EQ(f3->delta, Vec2{});
  EXPECT_EQ(f3->pressPosition, AtCentre({-100, 0}));

  input.MoveTo(3, AtCentre({-95, 4}));
  engine.RunFrames(1);
  // The kept records are the live ones: this frame's position and delta.
  EXPECT_EQ(f3->position, AtCentre({-95, 4}));
  // From (-100, 0) to (-95, 4) is (5, 4). Finger 7 did not move, so its record stays at zero.
  EXPECT_EQ(f3->delta, (Vec2{5, 4}));
  EXPECT_EQ(f7->delta, Vec2{});

  engine.RunFrames(1);  // nobody moved
  // A delta covers one frame only, so it must return to zero even without new input.
  EXPECT_EQ(f3->delta, Vec2{});
  EXPECT_EQ(f3->position, AtCentre({-95, 4}));

  input.Up(3);
  engine.RunFrames(1);
  ASSERT_EQ(eventSystem->Pointers().size(), 1u);
  EXPECT_EQ(eventSystem->Pointers()[0]->pointerId, 7);
  // The record has left the list of pointers but stays readable for whoever kept it, now marked as
  // released.
  EXPECT_FALSE(f3->held);
  EXPECT_TRUE(f7->held);
}

TEST_F(PointerTest, CanceledOrLostTouchesReleaseWithoutAClick) {
  input.Down(0, AtCentre({0, 0}));
  engine.RunFrames(1);
  input.Cancel(0);
  engine.RunFrames(1);
  // Handlers still get their up and exit, so none is left in a pressed state; only the click is
  // withheld.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "up Area", "exit Area"}));
  log.clear();
  input.Down(1, AtCentre({0, 0}));
  engine.RunFrames(1);
  // Here the touch disappears without being canceled first, and the outcome must be the same.
  input.Drop(1);
  engine.RunFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "up Area", "exit Area"}));
  EXPECT_TRUE(eventSystem->Pointers().empty());
}

TEST_F(PointerTest, PrimaryPointerWithoutTouchesIsPointerMinusOne) {
  input.MouseDown(AtCentre({0, 0}));
  engine.RunFrames(1);
  ASSERT_EQ(rec->downs.size(), 1u);
  // -1 keeps the mouse apart from touches, whose ids here start at 0.
  EXPECT_EQ(rec->downs[0]->pointerId, -1);
  input.MouseMove(AtCentre({3, 0}));
  engine.RunFrames(1);
  EXPECT_EQ(rec->downs[0]->delta, (Vec2{3, 0}));
  input.MouseUp();
  engine.RunFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "up Area", "click Area", "exit Area"}));
}

TEST_F(PointerTest, NoEventsWithoutAnEnabledEventSystem) {
  eventSystem->SetEnabled(false);
  Tap(AtCentre({0, 0}));
  EXPECT_TRUE(log.empty());
  eventSystem->SetEnabled(true);
  Tap(AtCentre({0, 0}));
  // Down, up, click and exit of the second tap; the first one left nothing behind.
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(PointerTest, DisablingTheEventSystemReleasesHeldPointers) {
  input.Down(0, AtCentre({0, 0}));
  engine.RunFrames(1);
  eventSystem->SetEnabled(false);
  // No frame runs after the switch, so SetEnabled itself must send the up and the exit.
  EXPECT_EQ(log, (std::vector<std::string>{"down Area", "up Area", "exit Area"}));
  EXPECT_TRUE(eventSystem->Pointers().empty());
}

class ButtonTest : public UiTest {
 protected:
  ButtonTest() {
    obj = ImageRect("Button", nullptr, {0, 0}, {300, 120});
    button = obj->AddComponent<Button>();
    button->onClick.AddListener([this] { ++clicks; });
  }
  SceneObject* obj;
  Button* button;
  int clicks = 0;
};

TEST_F(ButtonTest, ClicksOnlyWhenItCan) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int want;
  } cases[] = {
      {"enabled and interactable", [] {}, 1},
      {"disabled", [this] { button->SetEnabled(false); }, 0},
      {"not interactable", [this] { button->SetInteractable(false); }, 0},
      {"hidden", [this] { obj->SetActive(false); }, 0},
      {"under an overlay",
       [this] {
         // This element is not removed afterwards and would cover the button in any case that
         // followed, so the case has to stay last.
         ImageRect("Overlay", nullptr, {0, 0}, {1080, 2340});
       },
       0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicks = 0;
    c.arrange();
    // Works for the hidden case too: the rectangle can be read while the object is inactive.
    Tap(CentreOf(obj));
    EXPECT_EQ(clicks, c.want);
    button->SetEnabled(true);
    button->SetInteractable(true);
    obj->SetActive(true);
  }
}

// The button writes its state colour to the image's tint and leaves the colour alone; drawing
// multiplies the two. A press or release shows after a frame, while SetInteractable and SetEnabled
// change the tint at once.
TEST_F(ButtonTest, PressedTintWhileHeldAndDisabledTint) {
  Image* img = obj->GetComponent<Image>();
  img->color = {1, 0.5f, 1, 1};
  input.Down(0, CentreOf(obj));
  engine.RunFrames(1);
  EXPECT_EQ(img->tint, button->colors.pressedColor);
  EXPECT_EQ(img->color, (Color{1, 0.5f, 1, 1}));  // the code's colour is untouched
  input.Up(0);
  engine.RunFrames(1);
  EXPECT_EQ(img->tint, button->colors.normalColor);
  button->SetInteractable(false);
  EXPECT_EQ(img->tint, button->colors.disabledColor);
  button->SetEnabled(false);
  // White multiplies by 1, so a disabled button component leaves the image in its own colour.
  EXPECT_EQ(img->tint, Color::White());
}

TEST_F(ButtonTest, ListenerMayRemoveAndAddListenersWhileRunning) {
  int later = 0;
  // Runs after the fixture's counting listener and removes both, itself included, while the click
  // is still being delivered.
  button->onClick.AddListener([&] {
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([&] { ++later; });
  });
  Tap(CentreOf(obj));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(later, 0);  // added during the click: from the next one
  Tap(CentreOf(obj));
  // The counter stays at 1 because its listener was removed during the first click.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(later, 1);
}

// A button inside a scroll view: small moves still click; past the threshold the scroll view
// takes the drag and the button gets no click.
class DragThresholdTest : public UiTest {
 protected:
  DragThresholdTest() {
    SceneObject* view = ImageRect("View", nullptr, {0, 0}, {800, 800});
    view->AddComponent<RectMask2D>();
    scroll = view->AddComponent<ScrollRect>();
    // 3000 units of content in a view of 800 leave 2200 to scroll, so the largest move tested, 60,
    // stays far from the end.
    SceneObject* contentObj = Element("Content", view, {0, 0}, {800, 3000}, {0.5f, 1}, {0.5f, 1});
    scroll->content = contentObj->GetComponent<UIRect>();
    scroll->horizontal = false;
    obj = Element("Card", contentObj, {0, -300}, {600, 200}, {0.5f, 1}, {0.5f, 1});
    obj->AddComponent<Image>();
    button = obj->AddComponent<Button>();
    // Sits beside the Button on the same object, so the log shows what the button was sent.
    rec = obj->AddComponent<Recorder>();
    rec->log = &log;
    button->onClick.AddListener([this] { ++clicks; });
    engine.RunFrames(1);
  }
  ScrollRect* scroll;
  SceneObject* obj;
  Button* button;
  Recorder* rec;
  std::vector<std::string> log;
  int clicks = 0;
};

TEST_F(DragThresholdTest, ClickUntilTheThresholdThenDrag) {
  // The content follows the finger from where the drag began, so a move just past the
  // threshold scrolls by almost nothing.
  struct Case {
    // Reaching the threshold is enough to drag: with 10, a move of 9.5 clicks and one of 10 does
    // not. With 30, a move of 25 still clicks.
    int threshold;
    float move;
    bool clicks;
    bool scrolls;
  } cases[] = {{10, 0, true, false},  {10, 9.5f, true, false}, {10, 10, false, false},
               {10, 60, false, true}, {30, 25, true, false},   {30, 31, false, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " move " << c.move);
    eventSystem->pixelDragThreshold = c.threshold;
    clicks = 0;
    log.clear();
    scroll->content->SetAnchoredPosition({0, 0});
    // A case that scrolled may leave the content moving, which would shift the card during the
    // next one.
    scroll->StopMovement();
    engine.RunFrames(1);
    // Read after the reset and a frame, so that the press lands on the card's current place.
    Vec2 start = CentreOf(obj);
    Drag(start, start + Vec2{0, c.move}, 2);
    EXPECT_EQ(clicks, c.clicks ? 1 : 0);
    if (!c.clicks) {
      // The press ended when the drag began, and the drag moved the content.
      EXPECT_EQ(log, (std::vector<std::string>{"down Card", "up Card", "exit Card"}));
    } else {
      EXPECT_EQ(log, (std::vector<std::string>{"down Card", "up Card", "click Card", "exit Card"}));
    }
    // Dragging up moves the content up, which is a positive y for its anchored position.
    EXPECT_EQ(scroll->content->AnchoredPosition().y > 0, c.scrolls);
  }
}

}  // namespace
}  // namespace tvar::ui::test
