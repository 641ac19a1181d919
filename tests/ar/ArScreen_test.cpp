// The AR screen on the real interface: both authored instances, the screen controller, the
// placement engine of the loaded "ARDetect" scene and the simulated device in its living room.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/PlacementProbe.h"
#include "engine/Log.h"
#include "engine/scene3d/BoxVolume.h"
#include "engine/ui/Button.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "preview/csUIView.h"
#include "share/csUIShare.h"
#include "tests/ar/ArFixture.h"

namespace tvar::test {
namespace {

// Drives the AR screen of a headless app and checks what its portrait and landscape instances, the
// user's choices and the loaded scene show. A test usually starts a session, clears the
// first-entry flag, enters AR with a model, installation type and size index, then taps to place
// the set. The order matters: the data hub comes with the session, and the flag must be cleared
// before entry or help opens. Scene loads and key presses take effect in a frame, so frames are
// run before results are read. The gesture tests mostly hand pointer events straight to the
// screen.
constexpr const char* kPort = "UI/Portrait/Show";

class ArScreenTest : public ArScreenFixture {
 protected:
  // Reads the buttons in list order and skips those switched off themselves. A hidden parent
  // doesn't matter, so the labels of the instance not on display can be read too.
  std::vector<std::string> Labels(csUIShow& s) {
    std::vector<std::string> out;
    for (auto& b : s.listButton)
      if (b->Owner()->ActiveSelf()) out.push_back(b->textInner->GetText());
    return out;
  }
  // The index of the one button marked chosen, or -1 (and a failure) when not exactly one.
  int Chosen(csUIShow& s) {
    int chosen = -1, count = 0;
    // A disabled button is what marks the choice. Hidden surplus buttons are counted as well, so
    // one left disabled from an earlier model fails the count.
    for (size_t i = 0; i < s.listButton.size(); ++i)
      if (!s.listButton[i]->buttonThis->Enabled()) {
        chosen = static_cast<int>(i);
        ++count;
      }
    EXPECT_EQ(count, 1);
    return chosen;
  }
  // Gives the index of the scan guide page switched on, or -1 when none is, which is the expected
  // result once a set is placed.
  int GuidePage(csUIShow& s) {
    int page = -1;
    for (size_t i = 0; i < s.listScanGuideSub.size(); ++i)
      if (s.listScanGuideSub[i]->ActiveSelf()) {
        EXPECT_EQ(page, -1) << "two guide pages shown";
        page = static_cast<int>(i);
      }
    return page;
  }
  void Back() {
    // The key press is queued on the simulated device; the screen sees it when the next frame
    // runs.
    session_->Device().Input().PressBack();
    E().Frame();
  }
  // Call it between Start and EnterAr: the flag lives in the data hub, and entering AR reads and
  // clears it.
  void SkipFirstHelp() { csData::instance->isFirstShow = false; }
};

TEST_F(ArScreenTest, SizeButtonsRunFromTheLargestSizeAndMarkTheChoice) {
  Start();
  SkipFirstHelp();
  // Size index 0 is the smallest record, 48, while the buttons start at the largest. Button =
  // count - 1 - size, so the choice is button 3 - 1 - 0 = 2.
  EnterAr("QJ", 0, 0);  // records 48, 55, 65
  csUIShow& s = Port();
  EXPECT_EQ(Labels(s), (std::vector<std::string>{"65", "55", "48"}));
  EXPECT_EQ(Chosen(s), 2);
  EXPECT_EQ(s.textModel->GetText(), "QJ");
  EXPECT_EQ(s.textInstallType->GetText(), csData::instance->listLangauge[60][0]);
  // The argument is a button index, not a size index: button 0 is 65 inch, which is size 3 - 1 - 0
  // = 2.
  s.ButtonChangeSize(0);
  EXPECT_EQ(User().iChoiceSize, 2);
  EXPECT_EQ(Chosen(s), 0);
  // The chosen button takes no clicks; the others do.
  s.listButton[0]->buttonThis->Click();
  EXPECT_EQ(User().iChoiceSize, 2);
  s.listButton[1]->buttonThis->Click();
  EXPECT_EQ(User().iChoiceSize, 1);
  EXPECT_EQ(Chosen(s), 1);
}

TEST_F(ArScreenTest, ASizeButtonSwapsThePlacedModelInPlace) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0, 0);
  PlaceOnFloor();
  // A Ref goes empty when its object is destroyed, so testing it after the swap shows that the old
  // model is gone and not merely hidden.
  Ref<SceneObject> first = Gen()->objGen;
  EXPECT_EQ(first->Name().substr(0, 4), "48QJ");
  const Vec3 at = first->transform.Position();
  Port().listButton[0]->buttonThis->Click();  // 65
  ASSERT_TRUE(Gen()->objGen);
  EXPECT_FALSE(first);
  EXPECT_EQ(Gen()->objGen->Name().substr(0, 4), "65QJ");
  const Vec3 now = Gen()->objGen->transform.Position();
  // Height is left out of the comparison because the position is the centre of the box: a taller
  // set has to sit higher to keep its bottom at y = 0.
  EXPECT_EQ(now.x, at.x);
  EXPECT_EQ(now.z, at.z);
  const float h65 = Gen()->objGen->GetComponent<BoxVolume>()->size.y;
  EXPECT_NEAR(now.y - h65 / 2, 0, 1e-5) << "the larger set stands on the floor too";
  EXPECT_EQ(Chosen(Port()), 0);
}

TEST_F(ArScreenTest, CellSizesFollowTheNumberOfSizes) {
  // From four sizes on, a row of 800 units is shared equally: 800 / 4 = 200, 800 / 5 = 160, 800 /
  // 6 = 133.3. Three sizes have cells of 145 and leave part of the row free.
  struct Case {
    const char* model;
    int sizes;
    Vec2 portrait;
  } cases[] = {{"QJ", 3, {145, 80}},
               {"QH", 4, {200, 80}},
               {"M8", 5, {160, 80}},
               {"V5", 6, {800.0f / 6, 80}}};
  Start();
  SkipFirstHelp();
  // Taken before the first entry, so a change made by any of the entries below shows up.
  const Vec2 landscape = Land().gridTvSize->CellSize();
  for (auto& c : cases) {
    SCOPED_TRACE(c.model);
    EnterAr(c.model, c.sizes == 4 ? 1 : 0);
    EXPECT_EQ(Labels(Port()).size(), static_cast<size_t>(c.sizes));
    EXPECT_NEAR(Port().gridTvSize->CellSize().x, c.portrait.x, 1e-3);
    EXPECT_EQ(Port().gridTvSize->CellSize().y, c.portrait.y);
    EXPECT_EQ(Land().gridTvSize->CellSize(), landscape) << "the landscape grid keeps its cells";
    // Leaves AR, so that the next model is a fresh entry and not a return to the same scene.
    Port().ButtonClose();
    E().Frame();
  }
}

TEST_F(ArScreenTest, SurplusButtonsHideAndComeBack) {
  Start();
  SkipFirstHelp();
  EnterAr("V5", 0);
  ASSERT_EQ(Port().listButton.size(), 6u);
  Port().ButtonChangeModel();
  E().Frame();
  EnterAr("A5", 0);
  EXPECT_EQ(Port().listButton.size(), 6u) << "buttons are reused, never destroyed";
  // Four sizes after six: buttons 0 to 3 get new labels, and 4 and 5 stay in the list but are
  // switched off.
  EXPECT_EQ(Labels(Port()), (std::vector<std::string>{"77", "65", "55", "48"}));
  EXPECT_FALSE(Port().listButton[4]->Owner()->ActiveSelf());
  EXPECT_FALSE(Port().listButton[5]->Owner()->ActiveSelf());
  Port().ButtonChangeModel();
  E().Frame();
  // With all six buttons back in use, size index 5 is the largest and falls on button 6 - 1 - 5 =
  // 0.
  EnterAr("V5", 0, 5);
  EXPECT_EQ(Labels(Port()), (std::vector<std::string>{"85", "75", "65", "55", "50", "43"}));
  EXPECT_EQ(Chosen(Port()), 0);
}

TEST_F(ArScreenTest, OneModelHidesItsSecondButtonOnTheWallAtItsSecondSize) {
  // The first case is the one that hides the button; the others change the type or the size alone
  // to show that both are needed. Button 1 of three stands for size 1, so the hidden button is
  // that of the chosen size itself.
  struct Case {
    int type, size;
    bool hidden;
  } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {1, 2, false}};
  Start();
  SkipFirstHelp();
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.size));
    EnterAr("QJ", c.type, c.size);
    EXPECT_EQ(Port().listButton[1]->Owner()->ActiveSelf(), !c.hidden);
    EXPECT_TRUE(Port().listButton[0]->Owner()->ActiveSelf());
    EXPECT_TRUE(Port().listButton[2]->Owner()->ActiveSelf());
    Port().ButtonClose();
    E().Frame();
  }
}

TEST_F(ArScreenTest, AFreshEntryStartsBlackScanningAndClearsOnceTheEngineRegisters) {
  Start();
  SkipFirstHelp();
  // These steps repeat EnterAr by hand, because EnterAr runs the frames that load the scene and
  // the state before them would be missed.
  Load("QJ");
  User().sChoiceModel = "QJ";
  Manager().MenuChoice(3);
  Manager().csUITitle->Owner()->SetActive(false);
  Manager().csUIView->Owner()->SetActive(false);
  // Created just before the entry, so that the count covers this entry alone.
  LogLines log;
  Manager().MenuChoice(4);
  EXPECT_EQ(log.Count("Active:True"), 1);
  EXPECT_EQ(Port().imageBack->color, ui::Color::Black());
  EXPECT_EQ(GuidePage(Port()), 1);
  EXPECT_FALSE(Port().objHelp->ActiveSelf());
  EXPECT_FALSE(Port().objTip->ActiveSelf());
  EXPECT_FALSE(Port().objButtonCapture->ActiveSelf());
  EXPECT_FALSE(Port().csUIMultiMove->Owner()->ActiveSelf());
  // The first frame loads the scene, the second starts its engine, which registers with the screen
  // and lets the black backdrop clear.
  E().Frame();
  E().Frame();
  EXPECT_EQ(Port().imageBack->color, ui::Color::Clear());
  EXPECT_EQ(Land().imageBack->color, ui::Color::Clear()) << "both instances are subscribed";
  EXPECT_EQ(Port().csGenObject.Get(), Gen());
  EXPECT_EQ(Land().csGenObject.Get(), Gen());
}

TEST_F(ArScreenTest, TheFirstEntryOfARunOpensHelpForTheInstallationType) {
  // Each type gets its own session, since the flag that opens help is used up by the first entry.
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    Start();
    EnterAr("QJ", type);
    csUIShow& s = Port();
    EXPECT_TRUE(s.objHelp->ActiveSelf());
    EXPECT_FALSE(s.objScanGuide->ActiveSelf());
    // The help pages are indexed by installation type: 0 for the stand, 1 for the wall.
    EXPECT_EQ(s.listHelpSub[0]->ActiveSelf(), type == 0);
    EXPECT_EQ(s.listHelpSub[1]->ActiveSelf(), type == 1);
    EXPECT_FALSE(csData::instance->isFirstShow);
    // The names of the installation types are in consecutive rows, 60 for type 0 and 61 for type
    // 1.
    EXPECT_EQ(s.textInstallType->GetText(), csData::instance->listLangauge[60 + type][0]);
    // Not again on the next entry.
    s.ButtonHelpClose();
    s.ButtonClose();
    E().Frame();
    EnterAr("QJ", type);
    EXPECT_FALSE(Port().objHelp->ActiveSelf());
    // Ending the session drops the data hub with its cleared flag, so the next pass is a first
    // entry again.
    session_.reset();
  }
}

TEST_F(ArScreenTest, GuidePagesFollowTheEngineAndPlacementShowsTheCaptureButton) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  csUIShow& s = Port();
  EXPECT_EQ(GuidePage(s), 1);
  // From 1.4 m up and 38 degrees down, the view's centre meets the floor 1.4 / tan 38 = 1.8 m
  // ahead, near z = 0.6 and well short of the wall at 2.1.
  Ar().SetCamera({0, 1.4f, -1.2f}, 0, 38);
  ASSERT_TRUE(WaitPlanes());
  // Page 1 is shown while scanning, page 3 when a plane can be tapped, and page 2 after a tap that
  // hit nothing.
  EXPECT_EQ(GuidePage(s), 3);
  EXPECT_EQ(GuidePage(Land()), 3) << "the hidden instance follows as well";
  // A tap on the top bar is not a tap on the camera view.
  Tap(CentreOf(std::string(kPort) + "/Top/Info"));
  // State 3 is unchanged, so the interface kept the tap from the engine. A miss would have made it
  // 2 and a hit 100.
  EXPECT_EQ(Gen()->iState, 3);
  // Above the horizon: a miss, then page 3 again 3 s later.
  Tap({540, 2000});  // below the top bar, above the far end of the floor
  EXPECT_EQ(Gen()->iState, 2);
  EXPECT_EQ(GuidePage(s), 2);
  // A little over the 3 s that the miss page stays up, so the check doesn't fall on the very frame
  // of the change.
  E().RunSeconds(3.1);
  EXPECT_EQ(GuidePage(s), 3);
  Tap(Centre());
  EXPECT_EQ(Gen()->iState, 100);
  EXPECT_EQ(GuidePage(s), -1);
  EXPECT_TRUE(ShownPath(std::string(kPort) + "/Capture"));
  EXPECT_TRUE(ShownPath(std::string(kPort) + "/Touch"));
}

TEST_F(ArScreenTest, TurningTheDeviceWithHelpOpenCarriesHelpAndItsPage) {
  Start();
  EnterAr("QJ", 1);  // first entry: help open on the wall page
  ASSERT_TRUE(Port().objHelp->ActiveSelf());
  session_->Device().Input().SetDeviceOrientation(DeviceOrientation::LandscapeRight);
  E().Frame();
  csUIShow& land = Land();
  EXPECT_TRUE(land.Owner()->ActiveSelf());
  EXPECT_FALSE(Port().Owner()->ActiveSelf());
  EXPECT_TRUE(land.objHelp->ActiveSelf());
  EXPECT_FALSE(land.listHelpSub[0]->ActiveSelf());
  EXPECT_TRUE(land.listHelpSub[1]->ActiveSelf());
  EXPECT_FALSE(land.objScanGuide->ActiveSelf());
  // The choice was made in portrait, yet the landscape instance must have its own buttons filled
  // when it comes up.
  EXPECT_EQ(Labels(land), (std::vector<std::string>{"65", "55", "48"}));
}

TEST_F(ArScreenTest, ReturningFromTheShareScreenKeepsThePlacedModel) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  PlaceOnFloor();
  // Held across the trip to the share screen: a reload of the AR scene would destroy the model and
  // empty this Ref.
  Ref<SceneObject> placed = Gen()->objGen;
  Port().ButtonScreenshot();
  E().Frame();
  EXPECT_EQ(Manager().iIndex, 5);
  EXPECT_FALSE(Port().Owner()->ActiveSelf());
  Manager().csUISharePort->Owner()->SetActive(false);
  LogLines log;
  Manager().MenuChoice(4);
  E().Frame();
  // A fresh entry logs Active:True; a return to a live scene logs Active:False, as a reset does.
  EXPECT_EQ(log.Count("Active:False"), 1);
  EXPECT_TRUE(placed) << "the AR scene was reloaded";
  EXPECT_EQ(Gen()->objGen.Get(), placed.Get());
  EXPECT_EQ(GuidePage(Port()), -1);
  EXPECT_TRUE(Port().objButtonCapture->ActiveSelf());
  EXPECT_TRUE(Port().csUIMultiMove->Owner()->ActiveSelf());
  EXPECT_EQ(Port().imageBack->color, ui::Color::Clear());
}

TEST_F(ArScreenTest, TheBackKeyClosesHelpThenTipThenTheScreen) {
  Start();
  EnterAr("QJ", 0);  // help open
  // Opens the tip while help is still open, so that both are up and the order in which the key
  // closes them can be seen.
  Port().ButtonTip();
  Back();
  EXPECT_FALSE(Port().objHelp->ActiveSelf());
  EXPECT_TRUE(Port().objTip->ActiveSelf());
  // Closing help brings the scan guide back even though the tip is still open.
  EXPECT_TRUE(Port().objScanGuide->ActiveSelf());
  Back();
  EXPECT_FALSE(Port().objTip->ActiveSelf());
  EXPECT_EQ(Manager().iIndex, 4);
  Back();
  EXPECT_EQ(Manager().iIndex, 3);
  EXPECT_FALSE(Port().Owner()->ActiveSelf());
  // The last press leaves the same flags and screen as the close button: screen 3, isMain set and
  // isReturn clear.
  EXPECT_TRUE(User().isMain);
  EXPECT_FALSE(User().isReturn);
}

TEST_F(ArScreenTest, AScreenShownDuringAFrameLeavesThatFramesBackKeyAlone) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  Port().ButtonScreenshot();
  E().Frame();
  // The share screen closes in the events of the frame whose back key is down.
  bool armed = true;
  E().AddEventHook([&] {
    if (!armed) return;
    armed = false;
    Manager().csUISharePort->Owner()->SetActive(false);
    Manager().MenuChoice(4);
  });
  // The key is down in the very frame in which the hook brings up the AR screen. If the screen
  // took that press as its own, the index would drop from 4 to 3.
  Back();
  EXPECT_EQ(Manager().iIndex, 4) << "one key press moved the app two steps";
  EXPECT_TRUE(Port().Owner()->ActiveSelf());
  Back();
  EXPECT_EQ(Manager().iIndex, 3) << "the next press is the screen's own";
}

TEST_F(ArScreenTest, TheWaysOutSetTheirFlagsAndScreens) {
  struct Case {
    const char* name;
    // A pointer to a member function lets one loop press a different button for each row.
    void (csUIShow::*button)();
    int screen;
    bool isMain, isReturn;
    std::string scene;
  } cases[] = {
      {"change model", &csUIShow::ButtonChangeModel, 1, true, true, "Main"},
      {"change type", &csUIShow::ButtonChangeType, 3, false, true, "Main"},
      {"close", &csUIShow::ButtonClose, 3, true, false, "Main"},
      {"screenshot", &csUIShow::ButtonScreenshot, 5, true, false, "ARDetect"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    SkipFirstHelp();
    EnterAr("QJ", 0);
    (Port().*c.button)();
    E().Frame();
    EXPECT_EQ(Manager().iIndex, c.screen);
    EXPECT_FALSE(Port().Owner()->ActiveSelf());
    EXPECT_EQ(User().isMain, c.isMain);
    EXPECT_EQ(User().isReturn, c.isReturn);
    // The share screen keeps the AR scene loaded, which is what lets a placed model survive the
    // way back; the other ways out load Main.
    EXPECT_EQ(E().ActiveSceneName(), c.scene);
    session_.reset();
  }
}

TEST_F(ArScreenTest, ResetReloadsTheSceneAndScansAgain) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  PlaceOnFloor();
  // Refers to the engine of the scene being left; it must go empty when the reload replaces that
  // engine with a new one.
  Ref<csGenObject> old = Gen();
  LogLines log;
  Port().ButtonReset();
  EXPECT_EQ(log.Count("Active:False"), 1);
  // The screen is back to scanning at once, before the frames below have reloaded the scene.
  EXPECT_EQ(GuidePage(Port()), 1);
  EXPECT_FALSE(Port().objButtonCapture->ActiveSelf());
  EXPECT_FALSE(Port().csUIMultiMove->Owner()->ActiveSelf());
  E().Frame();
  E().Frame();
  EXPECT_FALSE(old);
  ASSERT_NE(Gen(), nullptr);
  EXPECT_FALSE(Gen()->objGen);
  EXPECT_EQ(Port().csGenObject.Get(), Gen());
  EXPECT_EQ(GuidePage(Port()), 1);
  EXPECT_TRUE(WaitPlanes()) << "detection runs again";
  EXPECT_EQ(GuidePage(Port()), 3);
}

TEST_F(ArScreenTest, WithoutALiveEngineTapsAndSizesOnlyChangeTheChoice) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  // Removes the engine while the screen stays up. The screen's reference goes empty, and the tap
  // and size change that follow must cope without it.
  E().Destroy(Gen()->Owner());
  EXPECT_FALSE(Port().csGenObject);
  Tap(Centre());
  Port().ButtonChangeSize(0);
  EXPECT_EQ(User().iChoiceSize, 2);
  EXPECT_EQ(Chosen(Port()), 0);
}

TEST_F(ArScreenTest, TheProbeSeesTheTrueScaleBoxOnItsPlane) {
  struct Case {
    const char* model;
    int type, size;
    Vec3 mm;  // the size table's outer dimensions: width, height, depth
    sim::PlacementSeat seat;
  } cases[] = {{"A7", 0, 1, {1447, 884, 252}, sim::PlacementSeat::Floor},
               {"QH", 1, 3, {1841, 1055, 24.9f}, sim::PlacementSeat::Wall}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.model);
    Start();
    SkipFirstHelp();
    app::GenObjectProbe probe(E());
    // No value at all before the AR scene has an engine, as opposed to the value 0 once it runs
    // and nothing is placed. The probe is made this early to show that it finds the engine later.
    EXPECT_FALSE(probe.State());
    EnterAr(c.model, c.type, c.size);
    EXPECT_EQ(probe.State(), 0);
    EXPECT_FALSE(probe.Placed());
    if (c.type == 0)
      PlaceOnFloor();
    else
      PlaceOnWall();
    EXPECT_EQ(probe.State(), 100);
    std::optional<sim::PlacedInstance> placed = probe.Placed();
    ASSERT_TRUE(placed);
    // Boxes are in metres and the table in millimetres: a width of 1.447 m is compared as 1447, to
    // within half a millimetre.
    EXPECT_NEAR(placed->boxSize.x * 1000, c.mm.x, 0.5);
    EXPECT_NEAR(placed->boxSize.y * 1000, c.mm.y, 0.5);
    EXPECT_NEAR(placed->boxSize.z * 1000, c.mm.z, 0.5);
    EXPECT_EQ(placed->seat, c.seat);
    // The seat is worked out from the centre and half the size. A set 884 mm high has its centre
    // at 0.442 m and its bottom at 0; a wall set 24.9 mm deep has its centre 12.45 mm before the
    // wall at z = 2.1.
    if (c.type == 0) {
      EXPECT_NEAR((placed->boxCentre.y - placed->boxSize.y / 2) * 1000, 0, 1) << "on the floor";
    } else {
      EXPECT_NEAR((2.1f - (placed->boxCentre.z + placed->boxSize.z / 2)) * 1000, 0, 1)
          << "its back on the north wall";
    }
    session_.reset();
  }
}

TEST_F(ArScreenTest, EveryModelStandsAtItsLargestSizeAtTheTableSize) {
  Start();
  SkipFirstHelp();
  std::vector<std::string> models;
  for (auto& [code, info] : csData::instance->dicContent)
    models.push_back(code);
  // Guards the loop below, which would pass without checking anything if the table were empty.
  ASSERT_GE(models.size(), 10u);
  for (const std::string& model : models) {
    SCOPED_TRACE(model);
    const Common::ContentInfo& info = *csData::instance->dicContent.Find(model);
    // Sizes are stored in ascending order, so the last index is the largest.
    const int largest = static_cast<int>(info.listSize->size()) - 1;
    const int type = info.iInstallDefault;
    const Common::SizeDetail& mm =
        type == 0 ? (*info.listSize)[largest].sSizeStand : (*info.listSize)[largest].sSizeWall;
    EnterAr(model, type, largest);
    // The stand camera is farther back and flatter than the default, 2.6 m from the point tapped
    // instead of 1.8 m, for the largest sets.
    if (type == 0)
      PlaceOnFloor({0, 1.4f, -1.9f}, 28);
    else
      PlaceOnWall({0, 1.35f, -1.2f});
    app::GenObjectProbe probe(E());
    std::optional<sim::PlacedInstance> placed = probe.Placed();
    ASSERT_TRUE(placed);
    // Table entries are text that may group thousands with commas; Number drops them, so 1,447
    // becomes 1447.
    EXPECT_NEAR(placed->boxSize.x * 1000, Number(mm.w), 0.5);
    EXPECT_NEAR(placed->boxSize.y * 1000, Number(mm.h), 0.5);
    EXPECT_NEAR(placed->boxSize.z * 1000, Number(mm.d), 0.5);
    if (type == 0)
      EXPECT_NEAR((placed->boxCentre.y - placed->boxSize.y / 2) * 1000, 0, 1);
    else
      EXPECT_NEAR((2.1f - (placed->boxCentre.z + placed->boxSize.z / 2)) * 1000, 0, 1);
    Shown().ButtonClose();
    E().Frame();
  }
}

// --- gestures ---

class ArGestureTest : public ArScreenTest {
 protected:
  // Builds an event with just a finger id and a movement in pixels, enough to call the gesture
  // handlers without going through the event system.
  static std::shared_ptr<ui::PointerEventData> Pointer(int id, Vec2 delta) {
    auto p = std::make_shared<ui::PointerEventData>();
    p->pointerId = id;
    p->delta = delta;
    return p;
  }
};

TEST_F(ArGestureTest, OneFingerSlidesAStandModelOnTheFloorAtTheDefaultSpeed) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  PlaceOnFloor();
  csUIShow& s = Port();
  // Fixes the speed at 1 mm per pixel, so a drag of 200 pixels is 0.2 m whatever the interface was
  // authored with.
  s.fMoveSpeed = 0.001f;
  SceneObject& m = *Gen()->objGen;
  const Vec3 camera = Ar().CameraPose().position;
  auto horizontal = [&](Vec3 p) { return Vec3{p.x - camera.x, 0, p.z - camera.z}.Length(); };
  struct Case {
    Vec2 drag;
    float away, right;  // metres, relative to the viewer the model faces
  } cases[] = {{{0, 0}, 0, 0},
               {{0, 200}, 0.2f, 0},
               {{0, -100}, -0.1f, 0},
               {{200, 0}, 0, 0.2f},
               {{-300, 100}, 0.1f, -0.3f}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.drag.x) + " " + std::to_string(c.drag.y));
    const Vec3 before = m.transform.Position();
    // Read again for each case, because the drags add up. The model faces the viewer, so its
    // forward points toward the viewer and its right is the viewer's left; both are negated to get
    // the viewer's directions.
    const Vec3 towardViewer = m.transform.Forward();
    const Vec3 viewerRight = m.transform.Right() * -1.0f;
    s.ActionOne(*Pointer(0, c.drag));
    const Vec3 moved = m.transform.Position() - before;
    EXPECT_NEAR(Vec3::Dot(moved, towardViewer * -1.0f), c.away, 1e-5);
    EXPECT_NEAR(Vec3::Dot(moved, viewerRight), c.right, 1e-5);
    EXPECT_NEAR(moved.y, 0, 1e-6) << "it stays on the floor";
  }
  // Away means away: the distance to the camera grows.
  const float d0 = horizontal(m.transform.Position());
  s.ActionOne(*Pointer(0, {0, 200}));
  // The tolerance is wide because the sideways drags add up to 0.2 - 0.3 = -0.1 m, so away from
  // the viewer need no longer be exactly along the line from the camera.
  EXPECT_NEAR(horizontal(m.transform.Position()) - d0, 0.2f, 0.02f);
}

TEST_F(ArGestureTest, OneFingerSlidesAWallModelInTheWallPlane) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 1);
  PlaceOnWall();
  csUIShow& s = Port();
  s.fMoveSpeed = 0.001f;
  SceneObject& m = *Gen()->objGen;
  const float wallZ = 2.1f;
  // The gap from the model's centre to the wall, which both drags must leave as it is.
  const float distance = wallZ - m.transform.Position().z;
  Vec3 before = m.transform.Position();
  s.ActionOne(*Pointer(0, {0, 200}));
  EXPECT_NEAR(m.transform.Position().y - before.y, 0.2f, 1e-5);
  before = m.transform.Position();
  s.ActionOne(*Pointer(0, {250, 0}));
  EXPECT_NEAR(m.transform.Position().x - before.x, 0.25f, 1e-5) << "to the viewer's right";
  EXPECT_NEAR(wallZ - m.transform.Position().z, distance, 1e-5) << "off the wall";
}

TEST_F(ArGestureTest, TwoFingersTurnOnlyAStandModel) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    Start();
    SkipFirstHelp();
    EnterAr("QJ", type);
    if (type == 0)
      PlaceOnFloor();
    else
      PlaceOnWall();
    csUIShow& s = Port();
    s.fRotSpeed = 0.5f;
    SceneObject& m = *Gen()->objGen;
    const float yaw0 = m.transform.EulerAngles().y;
    const Vec3 p0 = m.transform.Position();
    // Both fingers go 100 pixels to the right: at 0.5 degrees per pixel their mean turns a stand
    // model by -50 degrees. The opposite vertical moves and the pinch that follow must add
    // nothing, and a null list must be ignored.
    csUIShow::PointerList both = {Pointer(0, {100, 0}), Pointer(1, {100, 0})};
    s.ActionTwo(&both);
    csUIShow::PointerList twist = {Pointer(0, {0, 80}), Pointer(1, {0, -80})};
    s.ActionTwo(&twist);
    csUIShow::PointerList pinch = {Pointer(0, {60, 0}), Pointer(1, {-60, 0})};
    s.ActionTwo(&pinch);
    s.ActionTwo(nullptr);
    float turned = m.transform.EulerAngles().y - yaw0;
    // Brings the difference into the range -180 to 180, as a yaw may wrap past 0: from 20 to 330
    // reads as 310 and becomes -50.
    if (turned > 180) turned -= 360;
    if (turned < -180) turned += 360;
    EXPECT_NEAR(turned, type == 0 ? -50 : 0, 1e-3);
    EXPECT_EQ(m.transform.Position(), p0);
    // The up axis stays vertical, so the model was turned about it and not tilted.
    EXPECT_NEAR(m.transform.Up().y, 1, 1e-5);
    session_.reset();
  }
}

TEST_F(ArGestureTest, BeforeAPlacementGesturesDoNothing) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  // Counted after entry and compared after the gestures, to show that they create no object in the
  // scene.
  size_t roots = E().RootCount();
  csUIShow::PointerList both = {Pointer(0, {100, 0}), Pointer(1, {100, 0})};
  Port().ActionOne(*Pointer(0, {0, 200}));
  Port().ActionTwo(&both);
  EXPECT_FALSE(Gen()->objGen);
  EXPECT_EQ(E().RootCount(), roots);
  EXPECT_FALSE(Port().csUIMultiMove->Owner()->ActiveSelf()) << "no touch area before placement";
}

TEST_F(ArGestureTest, ADragOnTheTouchAreaMovesThePlacedModel) {
  Start();
  SkipFirstHelp();
  EnterAr("QJ", 0);
  PlaceOnFloor();
  SceneObject& m = *Gen()->objGen;
  const Vec3 before = m.transform.Position();
  sim::SimInput& in = session_->Device().Input();
  // Unlike the tests above, this one sends a finger through the simulated display, so the touch
  // area and the event system are covered as well.
  in.FingerDown(0, {540, 1000});
  E().Frame();
  // Ten frames of 30 pixels each take the finger from y = 1000 to 1300, in steps as a real drag
  // would arrive.
  for (int i = 1; i <= 10; ++i) {
    in.FingerMove(0, {540, 1000 + 30.0f * i});
    E().Frame();
  }
  in.FingerUp(0);
  E().Frame();
  const Vec3 moved = m.transform.Position() - before;
  // 300 pixels up at the authored speed, away from the viewer, less what the drag threshold
  // keeps before the drag begins.
  EXPECT_GT(Vec3::Dot(moved, m.transform.Forward() * -1.0f), 0.2f);
  EXPECT_LT(Vec3::Dot(moved, m.transform.Forward() * -1.0f), 0.31f);
  // Lifting the finger after a drag leaves the engine in its placed state.
  EXPECT_EQ(Gen()->iState, 100);
}

}  // namespace
}  // namespace tvar::test
