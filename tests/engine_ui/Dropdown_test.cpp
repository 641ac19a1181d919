/*
 * Checks a dropdown's value, caption, listeners and pop-up list. The fixture builds one with three
 * options and records each notified value in a shared vector, so a test can tell a silent change
 * from an announced one. Value tests call the setters directly; list tests open the list by a tap
 * or by Show and find it under the canvas, not under the dropdown. Closing takes effect at once,
 * but the list's objects are looked for again only after another frame.
 */
#include <gtest/gtest.h>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

class DropdownTest : public UiTest {
 protected:
  DropdownTest() {
    obj = ImageRect("Dropdown", nullptr, {0, 300}, {400, 100});
    caption = Fill("Label", obj)->AddComponent<Text>();
    dropdown = obj->AddComponent<Dropdown>();
    dropdown->captionText = caption;
    dropdown->AddOptions(std::vector<std::string>{"43", "55", "65"});
    dropdown->onValueChanged.AddListener([this](int v) { changes.push_back(v); });
  }
  SceneObject* obj;
  Text* caption;
  Dropdown* dropdown;
  std::vector<int> changes;
};

// The value is clamped to 0 and the last index, so 5 of three options gives 2 and -1 gives 0. With
// no options there is no last index and the value is 0.
TEST_F(DropdownTest, ValueIsKeptWithinTheOptions) {
  struct Case {
    int options;
    int set;
    int want;
    const char* caption;
  } cases[] = {{3, 1, 1, "o1"}, {3, 5, 2, "o2"}, {3, -1, 0, "o0"},
               {1, 1, 0, "o0"}, {0, 2, 0, ""},   {2, 2, 1, "o1"}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " options, set " << c.set);
    dropdown->ClearOptions();
    std::vector<std::string> names;
    for (int i = 0; i < c.options; ++i)
      names.push_back("o" + std::to_string(i));
    dropdown->AddOptions(names);
    dropdown->SetValueWithoutNotify(c.set);
    EXPECT_EQ(dropdown->Value(), c.want);
    EXPECT_EQ(caption->GetText(), c.caption);
  }
  EXPECT_TRUE(changes.empty());
}

TEST_F(DropdownTest, ShrinkingTheOptionsPullsTheValueIn) {
  dropdown->SetValueWithoutNotify(2);
  dropdown->SetOptions({{"only", {}}});
  // Index 2 no longer exists, so the value falls to 0 and the caption follows, without a call to
  // the listeners.
  EXPECT_EQ(dropdown->Value(), 0);
  EXPECT_EQ(caption->GetText(), "only");
  dropdown->AddOptions(std::vector<std::string>{"second"});
  // Adding options later does not bring the former value back.
  EXPECT_EQ(dropdown->Value(), 0);
  EXPECT_TRUE(changes.empty());
}

TEST_F(DropdownTest, ListenersHearValueChangesOnly) {
  dropdown->SetValue(1);
  dropdown->SetValue(1);  // unchanged: no call
  dropdown->SetValue(9);  // clamped to 2
  dropdown->SetValueWithoutNotify(0);
  // The clamped value is what listeners receive: 2, not the 9 that was asked for. The silent
  // return to 0 adds no entry but does update the caption.
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));
  EXPECT_EQ(caption->GetText(), "43");
  dropdown->onValueChanged.RemoveAllListeners();
  dropdown->SetValue(2);
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));
  EXPECT_EQ(dropdown->Value(), 2);
}

TEST_F(DropdownTest, RebuildingTheListenersFromAListenerRunsOnce) {
  // What the title screen does: its listener clears the options and the listeners, selects
  // without notification and attaches itself again.
  int calls = 0;
  // A named std::function, because the lambda has to attach itself again and a lambda cannot refer
  // to itself.
  std::function<void(int)> self;
  self = [&](int v) {
    ++calls;
    dropdown->ClearOptions();
    dropdown->AddOptions(std::vector<std::string>{"a", "b", "c"});
    dropdown->onValueChanged.RemoveAllListeners();
    // Clearing the options loses the selection, so the value is put back. SetValue could call
    // listeners again from inside this call.
    dropdown->SetValueWithoutNotify(v);
    dropdown->onValueChanged.AddListener(self);
  };
  dropdown->onValueChanged.RemoveAllListeners();
  dropdown->onValueChanged.AddListener(self);
  dropdown->SetValue(2);
  // The listener attached during the call must wait for the next change; run in the same round, it
  // would attach itself again without end.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dropdown->onValueChanged.ListenerCount(), 1u);
  EXPECT_EQ(dropdown->Value(), 2);
  // Shows that the listener attached from inside the call is live.
  dropdown->SetValue(0);
  EXPECT_EQ(calls, 2);
}

TEST_F(DropdownTest, TapOpensTheListAndATapOnAnEntryPicksIt) {
  engine.RunFrames(1);
  Tap(CentreOf(obj));
  ASSERT_TRUE(dropdown->IsExpanded());
  SceneObject* list = canvasObj->FindChild("Dropdown List");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ChildCount(), 3u);
  EXPECT_EQ(list->Child(1)->Name(), "Item 1: 55");
  // The list opens under the dropdown, one dropdown height per entry.
  ui::Rect dr = obj->GetComponent<UIRect>()->WorldRect();
  // The dropdown's centre is at y 1470 and its bottom edge at 1420, so three entries of 100 fill
  // 1120 to 1420.
  ui::Rect lr = list->GetComponent<UIRect>()->WorldRect();
  EXPECT_NEAR(lr.yMax(), dr.yMin(), 1e-3f);
  EXPECT_NEAR(lr.height, 300, 1e-3f);
  EXPECT_NEAR(lr.width, dr.width, 1e-3f);

  Tap(CentreOf(canvasObj->FindChild("Dropdown List/Item 2: 65")));
  EXPECT_EQ(dropdown->Value(), 2);
  EXPECT_EQ(changes, (std::vector<int>{2}));
  EXPECT_EQ(caption->GetText(), "65");
  EXPECT_FALSE(dropdown->IsExpanded());
  engine.RunFrames(1);
  EXPECT_EQ(canvasObj->FindChild("Dropdown List"), nullptr);
  EXPECT_EQ(canvasObj->FindChild("Blocker"), nullptr);
}

TEST_F(DropdownTest, TapOutsideTheOpenListClosesItWithoutAChange) {
  engine.RunFrames(1);
  Tap(CentreOf(obj));
  ASSERT_TRUE(dropdown->IsExpanded());
  // y = 1170 - 900 = 270, well below the list's lower edge at 1120.
  Tap(AtCentre({0, -900}));
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_TRUE(changes.empty());
}

TEST_F(DropdownTest, ListOpensAboveWhenThereIsNoRoomBelow) {
  // Only 20 units remain below, while three entries need 300. The list must then start at the
  // dropdown's top edge, y = 120.
  obj->GetComponent<UIRect>()->SetAnchoredPosition({0, -1100});  // bottom edge at 20
  dropdown->Show();
  ui::Rect dr = obj->GetComponent<UIRect>()->WorldRect();
  ui::Rect lr = dropdown->ListObject()->GetComponent<UIRect>()->WorldRect();
  EXPECT_NEAR(lr.yMin(), dr.yMax(), 1e-3f);
}

TEST_F(DropdownTest, ListSpritesWithABorderAreSliced) {
  auto texture = std::make_shared<Texture>();
  struct Case {
    SpriteBorder border;
    ImageType type;
  } cases[] = {{{18, 18, 18, 18}, ImageType::Sliced}, {{}, ImageType::Simple}};
  // Both sprites are set before Show, which builds the list from them. A border on any side calls
  // for slicing; the all-zero border draws the sprite whole.
  for (auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    dropdown->listSprite = {texture, c.border};
    dropdown->itemSprite = {texture, c.border};
    dropdown->Show();
    SceneObject* list = dropdown->ListObject();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetComponent<Image>()->type, c.type);
    ASSERT_GT(list->ChildCount(), 0u);
    EXPECT_EQ(list->Child(0)->GetComponent<Image>()->type, c.type);
    dropdown->Hide();
    // Lets the closed list's objects go before the next case opens a new one.
    engine.RunFrames(1);
  }
}

TEST_F(DropdownTest, ChooseActsLikeThePickAndHidingClosesTheList) {
  dropdown->Show();
  ASSERT_TRUE(dropdown->IsExpanded());
  dropdown->Choose(1);
  EXPECT_EQ(changes, (std::vector<int>{1}));
  EXPECT_FALSE(dropdown->IsExpanded());

  dropdown->Show();
  obj->SetActive(false);
  EXPECT_FALSE(dropdown->IsExpanded());
  obj->SetActive(true);
  dropdown->SetInteractable(false);
  dropdown->Choose(2);  // not interactable: no pick
  // Show is refused too while the dropdown is not interactable, as the last check confirms.
  dropdown->Show();
  EXPECT_EQ(dropdown->Value(), 1);
  EXPECT_FALSE(dropdown->IsExpanded());
}

TEST_F(DropdownTest, DestroyingTheCanvasWithAnOpenListIsClean) {
  dropdown->Show();
  // The open list hangs under the same canvas, so dropdown and list are torn down together while
  // one still refers to the other.
  engine.Destroy(canvasObj);
  engine.RunFrames(1);
  EXPECT_EQ(engine.FindObject("Canvas"), nullptr);
}

}  // namespace
}  // namespace tvar::ui::test
