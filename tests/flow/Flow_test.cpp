// The screen controller, the title screen and the choice button on the real interface: the
// app's own start-up (Session) loads the authored scenes headless, and the tests drive it with
// the engine's fixed step and the simulated device.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Session.h"
#include "ar/csUIShow.h"
#include "catalogue/csUIButtonChoice.h"
#include "catalogue/csUIMain.h"
#include "data/csData.h"
#include "engine/FileSettingsStore.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "preview/csUIView.h"
#include "share/csUIShare.h"
#include "sim/SimDevice.h"
#include "tests/support/AppSession.h"

namespace tvar {
namespace {

namespace fs = std::filesystem;

using test::LogLines;

// Runs the app in a session and reaches its controller, shared data and simulated device from
// there. The controller and the data are found through static instances, so a test that starts the
// app several times resets session_ at the end of each pass, before the next Start.
class FlowTest : public test::AppSessionTest {
 protected:
  // Starts the app and runs its first frame (the controller's start-up).
  void Start(int safeTop = 96, const std::string& permissions = "granted") {
    app::Options o = BaseOptions();
    o.safeTop = safeTop;
    o.permissions = permissions;
    StartSession(o);
    // A failed assertion here ends this helper only, not the test that called it.
    ASSERT_TRUE(csUIManager::instance);
  }
  tvar::Engine& Engine() { return session_->GetEngine(); }
  csUIManager& Manager() { return *csUIManager::instance; }
  Common::UserInfo& User() { return csData::instance->userSetting; }
  // The new orientation is noticed by the controller during a frame, so one is run before anything
  // is checked.
  void Turn(DeviceOrientation o) {
    session_->Device().Input().SetDeviceOrientation(o);
    Engine().Frame();
  }
  // A screen leaves by hiding itself, then asks for the next one.
  void Leave(SceneObject* screen, int next) {
    // The controller does not hide the screen being left. Without this line the old screen would
    // stay visible beside the new one.
    screen->SetActive(false);
    Manager().MenuChoice(next);
    Engine().Frame();
  }
  SceneObject* Obj(const std::string& path) { return Engine().FindObject(path); }
  // False for a path that finds nothing as well as for an object hidden by itself or by a parent.
  bool Shown(const std::string& path) {
    SceneObject* o = Obj(path);
    return o && o->ActiveInHierarchy();
  }
};

// The expected values follow (display - safe) x canvas / display, cut to a whole number and then
// made positive: 48 x 2340 / 1170 = 96. The order of the last two steps and the kind of rounding
// matter, since rounding -0.85 down to -1 would give 1, not 0.
TEST(SafeHeight, TruncatesTowardZeroThenTakesTheMagnitude) {
  struct Case {
    float canvas, display, safe;
    int expected;
  } cases[] = {
      {2340, 2340, 2244, 96},  // a cut-out of 96 px on a display of the canvas's height
      {2340, 2340, 2340, 0},   // no cut-out
      {2340, 1170, 1122, 96},  // half-size display: the strip scales into canvas units
      {2000, 2340, 2244, 82},  // 82.05 truncated
      {2340, 2340, 2341, 1},   // -1: the magnitude
      {2000, 2340, 2341, 0},   // -0.85 truncates to 0 before the magnitude
      {2340, 2340, 2350, 10},  // a safe area taller than the display: the magnitude
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvas) + " " + std::to_string(c.display) + " " +
                 std::to_string(c.safe));
    EXPECT_EQ(csUIManager::SafeHeight(c.canvas, c.display, c.safe), c.expected);
  }
}

TEST_F(FlowTest, StartUpShowsTheTitleInPortraitWithTheStoredLanguage) {
  {
    // The inner block ends this store's life before the app opens the same settings file.
    FileSettingsStore pre(SettingsPath());
    pre.SetInt("Language", 1);
  }
  Start();
  EXPECT_EQ(Manager().iIndex, 0);
  // The 96 pixels from Start arrive unchanged, because the simulated display is as high as the
  // canvas.
  EXPECT_EQ(Manager().iSafeHeigt, 96);
  EXPECT_EQ(User().iLanguage, 1);
  EXPECT_TRUE(Shown("UI/Portrait/Title"));
  for (const char* hidden : {"UI/Portrait/Main", "UI/Portrait/Setting", "UI/Portrait/View",
                             "UI/Portrait/Show", "UI/Portrait/Share", "UI/Landscape/Show",
                             "UI/Landscape/Share", "UI/LandscapeLeft", "UI/LandscapeRight"}) {
    SCOPED_TRACE(hidden);
    EXPECT_FALSE(Shown(hidden));
  }
  EXPECT_TRUE(Shown("UI/PortraitTop"));
  auto* display = Engine().Service<IDisplay>();
  EXPECT_EQ(display->Orientation(), ScreenOrientation::Portrait);
  EXPECT_TRUE(display->NeverSleep());
  EXPECT_EQ(display->TargetFrameRate(), 60);
  // The broadcast reached the shown texts: the Korean language prompt.
  auto* text = Obj("UI/Portrait/Title/Page0/Language/Prompt")->GetComponent<ui::Text>();
  // The table is indexed by text first and by language second: row 0 is this prompt, column 1 is
  // Korean.
  EXPECT_EQ(text->GetText(), csData::instance->listLangauge[0][1]);
}

// A stored language that the catalogue does not offer would blank every text: language 0 is
// taken instead, with one log line, and the stored value is left as it was.
TEST_F(FlowTest, AStoredLanguageOutsideTheCatalogueFallsBackToTheFirst) {
  const int languages = 2;  // the shipped catalogue: English and Korean
  // The valid range is 0 to 1, so this tries the first value past its end, one far beyond it and
  // one below it.
  for (int stored : {languages, 57, -1}) {
    SCOPED_TRACE(stored);
    {
      FileSettingsStore pre(SettingsPath());
      pre.SetInt("Language", stored);
    }
    // Listens before Start, because the line is written during start-up.
    LogLines log;
    Start();
    ASSERT_EQ(csData::GetLanguageData()->size(), std::size_t(languages));
    EXPECT_EQ(User().iLanguage, 0);
    EXPECT_EQ(log.Count("Language " + std::to_string(stored) +
                        " is not one of the 2 languages; language 0 is used"),
              1);
    auto* text = Obj("UI/Portrait/Title/Page0/Language/Prompt")->GetComponent<ui::Text>();
    EXPECT_EQ(text->GetText(), csData::instance->listLangauge[0][0]);
    // Comparing with the table is not enough: an empty entry there would match an empty text.
    EXPECT_FALSE(text->GetText().empty());
    EXPECT_EQ(session_->Settings().GetInt("Language"), stored);
    // Ends the session so that the next pass can write a new stored language and start the app
    // afresh.
    session_.reset();
  }
}

TEST_F(FlowTest, FramesAndBarsForEachOrientationWithAndWithoutCutOut) {
  struct Case {
    int safeTop;
    DeviceOrientation so;
    Vec2 portraitMax, topMin, landMin, landMax, rightSize, leftSize;
    bool top, right, left;
  };
  const Case cases[] = {
      {96,
       DeviceOrientation::Portrait,
       {0, -96},
       {0, -96},
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       true,
       false,
       false},
      {96,
       DeviceOrientation::LandscapeRight,
       {0, -96},
       {0, -96},
       {0, 0},
       {-96, 0},
       {96, 0},
       {0, 0},
       false,
       true,
       false},
      {96,
       DeviceOrientation::LandscapeLeft,
       {0, -96},
       {0, -96},
       {96, 0},
       {0, 0},
       {0, 0},
       {96, 0},
       false,
       false,
       true},
      {0,
       DeviceOrientation::Portrait,
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       true,
       false,
       false},
      {0,
       DeviceOrientation::LandscapeLeft,
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       {0, 0},
       false,
       false,
       true},
  };
  // A cut-out is always taken from the edge where the device's top is: the upper edge in portrait,
  // the left one in landscape-left, the right one in landscape-right. The frame gives up 96 there
  // and the bar on that side gets the same 96.
  for (auto& c : cases) {
    SCOPED_TRACE("safe top " + std::to_string(c.safeTop) + ", orientation " +
                 std::to_string(static_cast<int>(c.so)));
    Start(c.safeTop);
    csUIManager& m = Manager();
    // Set directly, not through MenuChoice, so that no AR scene is loaded. SetSafeArea works from
    // iIndex and so, which means both must be in place before the call.
    m.iIndex = 4;  // the AR screen, which follows the device
    m.so = c.so;
    m.SetSafeArea();
    // Expected to stay at -96 in the landscape cases as well: turning the device does not undo the
    // portrait frame.
    EXPECT_EQ(m.rectPortrait->OffsetMax(), c.portraitMax);
    EXPECT_EQ(m.rectPortraitTop->OffsetMin(), c.topMin);
    EXPECT_EQ(m.rectLandscape->OffsetMin(), c.landMin);
    EXPECT_EQ(m.rectLandscape->OffsetMax(), c.landMax);
    // The zero bar sizes in the portrait rows only fill the table and are not compared.
    if (c.so != DeviceOrientation::Portrait) {
      EXPECT_EQ(m.rectLandscapeRight->SizeDelta(), c.rightSize);
      EXPECT_EQ(m.rectLandscapeLeft->SizeDelta(), c.leftSize);
    }
    // The bar for the current side is active even without a cut-out; it then simply has no width
    // or height.
    EXPECT_EQ(m.rectPortraitTop->Owner()->ActiveSelf(), c.top);
    EXPECT_EQ(m.rectLandscapeRight->Owner()->ActiveSelf(), c.right);
    EXPECT_EQ(m.rectLandscapeLeft->Owner()->ActiveSelf(), c.left);
    // The bar covers exactly the strip outside the safe area.
    if (c.safeTop && c.so == DeviceOrientation::Portrait) {
      Engine().Frame();
      // Measured on the screen, the bar should run from y = 2244 to 2340.
      ui::Rect bar = m.rectPortraitTop->ScreenRect();
      EXPECT_NEAR(bar.height, 96, 0.5);
      EXPECT_NEAR(bar.y + bar.height, 2340, 0.5);
    }
    // Any other orientation changes nothing.
    m.so = DeviceOrientation::FaceUp;
    // Flat on a table gives no direction to frame for, so the offsets of the last usable
    // orientation have to stay.
    Vec2 before = m.rectPortrait->OffsetMax();
    m.SetSafeArea();
    EXPECT_EQ(m.rectPortrait->OffsetMax(), before);
    session_.reset();
  }
}

TEST_F(FlowTest, LockedScreensAreFramedForPortraitWhicheverWayTheDeviceIsHeld) {
  Start();
  csUIManager& m = Manager();
  // These are the screens that stay in portrait; only the later ones turn with the device.
  for (int screen : {0, 1, 2, 3}) {
    for (auto held : {DeviceOrientation::LandscapeLeft, DeviceOrientation::LandscapeRight}) {
      SCOPED_TRACE("screen " + std::to_string(screen) + ", held " +
                   std::to_string(static_cast<int>(held)));
      // Framed for landscape first (the AR screen held sideways), then the locked screen.
      m.iIndex = 4;
      m.so = held;
      m.SetSafeArea();
      // Makes sure the landscape framing really took place. Otherwise the portrait checks below
      // could pass on the framing left from start-up.
      ASSERT_FALSE(m.rectPortraitTop->Owner()->ActiveSelf());
      m.iIndex = screen;
      m.SetSafeArea();
      // The framing may ignore the device's orientation but must not overwrite it, because the AR
      // screen picks its instance from this value when it is entered.
      EXPECT_EQ(m.so, held) << "the device is still tracked";
      EXPECT_EQ(m.rectPortrait->OffsetMax(), Vec2(0, -96));
      EXPECT_EQ(m.rectPortraitTop->OffsetMin(), Vec2(0, -96));
      EXPECT_TRUE(m.rectPortraitTop->Owner()->ActiveSelf());
      EXPECT_FALSE(m.rectLandscapeRight->Owner()->ActiveSelf());
      EXPECT_FALSE(m.rectLandscapeLeft->Owner()->ActiveSelf());
    }
  }
}

TEST_F(FlowTest, ArAndShareInstancesFollowTheDevice) {
  Start();
  csUIManager& m = Manager();
  auto* display = Engine().Service<IDisplay>();
  // Held landscape-left on the preview: tracked silently, nothing turns.
  m.csUIView->Owner()->SetActive(true);
  // Asked for directly instead of through Leave, so the title has to be hidden by hand on the next
  // line.
  m.MenuChoice(3);
  m.csUITitle->Owner()->SetActive(false);
  Turn(DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(m.so, DeviceOrientation::LandscapeLeft);
  // The turn is recorded in so, while the display itself stays upright.
  EXPECT_EQ(display->CurrentOrientation(), ScreenOrientation::Portrait);
  EXPECT_TRUE(m.rectPortraitTop->Owner()->ActiveSelf());

  // Into AR: the landscape instance, starting afresh, the display locked to the device.
  LogLines log;
  // Screen 4 exists twice, once for each layout. The orientation recorded on the preview decides
  // which of the two comes up, with no further turn of the device.
  Leave(m.csUIView->Owner(), 4);
  csUIShow* land = m.csUIShowLand.Get();
  csUIShow* port = m.csUIShowPort.Get();
  EXPECT_TRUE(land->Owner()->ActiveSelf());
  EXPECT_FALSE(port->Owner()->ActiveSelf());
  // The logged flag tells a fresh entry (True) from a takeover after a turn (False), so counting
  // both shows how an instance was activated.
  EXPECT_EQ(log.Count("Active:True"), 1);
  EXPECT_EQ(log.Count("Active:False"), 0);
  EXPECT_EQ(m.csUIShowThis.Get(), land);
  EXPECT_EQ(display->Orientation(), ScreenOrientation::LandscapeLeft);
  EXPECT_TRUE(m.rectLandscapeLeft->Owner()->ActiveSelf());
  // Going to the preview had set this flag. Entering AR uses it up, so the turns that follow carry
  // the screen's state over instead of clearing it.
  EXPECT_FALSE(m.isReset);
  // The first AR screen of the run opens its help by itself.
  ASSERT_TRUE(land->objHelp->ActiveSelf());

  // To portrait: the portrait instance takes over from the landscape one, open help included.
  Turn(DeviceOrientation::Portrait);
  EXPECT_TRUE(port->Owner()->ActiveSelf());
  EXPECT_FALSE(land->Owner()->ActiveSelf());
  EXPECT_EQ(log.Count("Active:False"), 1);
  EXPECT_TRUE(port->objHelp->ActiveSelf()) << "the portrait instance did not take over";
  EXPECT_EQ(m.csUIShowThis.Get(), port);
  EXPECT_EQ(display->Orientation(), ScreenOrientation::Portrait);
  EXPECT_TRUE(m.rectPortraitTop->Owner()->ActiveSelf());
  // Closed on the portrait instance only. The landscape instance was hidden with its help still
  // open, which makes the next turn a real test of the handover.
  port->ButtonHelpClose();

  // Landscape-left to landscape-right: the landscape instance again, with itself as previous
  // (its own open tip panel stays; the portrait instance's closed one would have closed it),
  // and the bar on the other side.
  Turn(DeviceOrientation::LandscapeLeft);
  // Its own help was open when it was last shown, so being closed now means it took over the
  // portrait instance's state.
  EXPECT_FALSE(land->objHelp->ActiveSelf());
  land->ButtonTip();
  // The turn to landscape-left has added to the count, so the next check compares with this value
  // and not with a fixed number.
  int activations = log.Count("Active:False");
  Turn(DeviceOrientation::LandscapeRight);
  EXPECT_EQ(log.Count("Active:False"), activations + 1);
  EXPECT_TRUE(land->objTip->ActiveSelf());
  EXPECT_FALSE(port->objTip->ActiveSelf());
  EXPECT_TRUE(m.rectLandscapeRight->Owner()->ActiveSelf());
  EXPECT_FALSE(m.rectLandscapeLeft->Owner()->ActiveSelf());
  EXPECT_EQ(display->Orientation(), ScreenOrientation::LandscapeRight);
  land->ButtonTipClose();

  // Upside down and flat change nothing.
  for (auto o : {DeviceOrientation::PortraitUpsideDown, DeviceOrientation::FaceUp,
                 DeviceOrientation::FaceDown, DeviceOrientation::Unknown}) {
    SCOPED_TRACE(static_cast<int>(o));
    // An unchanged count shows that no instance was activated again, not even the one already on
    // screen.
    activations = log.Count("Active:False");
    Turn(o);
    EXPECT_EQ(m.so, DeviceOrientation::LandscapeRight);
    EXPECT_EQ(log.Count("Active:False"), activations);
    EXPECT_TRUE(m.rectLandscapeRight->Owner()->ActiveSelf());
  }

  // A screenshot in landscape-right: the landscape share instance, rotation to the other two
  // forbidden, and closing it does not reload the AR scene.
  Ref<SceneObject> session = Engine().FindObject("AR Session");
  // The reference turns false once its object is destroyed. It has to be valid here for the check
  // after the share screen to mean that the scene was kept.
  ASSERT_TRUE(session);
  // The device is still held landscape-right from the turns above, so the landscape share instance
  // is the one expected.
  Leave(land->Owner(), 5);
  EXPECT_TRUE(m.csUIShareLand->Owner()->ActiveSelf());
  EXPECT_FALSE(m.csUISharePort->Owner()->ActiveSelf());
  EXPECT_FALSE(display->AutoRotateToPortrait());
  EXPECT_FALSE(display->AutoRotateToLandscapeLeft());
  EXPECT_TRUE(display->AutoRotateToLandscapeRight());
  Leave(m.csUIShareLand->Owner(), 4);
  EXPECT_TRUE(session) << "closing the share screen reloaded the AR scene";
  EXPECT_EQ(Engine().ActiveSceneName(), "ARDetect");

  // Change model, still held landscape-right: the catalogue is shown and framed in portrait.
  Leave(m.csUIShowThis->Owner(), 1);
  EXPECT_EQ(display->Orientation(), ScreenOrientation::Portrait);
  // Only the display goes back to portrait. The device's own orientation stays recorded, ready for
  // the next visit to AR.
  EXPECT_EQ(m.so, DeviceOrientation::LandscapeRight);
  EXPECT_TRUE(m.rectPortraitTop->Owner()->ActiveSelf());
  EXPECT_FALSE(m.rectLandscapeRight->Owner()->ActiveSelf());
}

TEST_F(FlowTest, TransitionsLoadTheirScenesAndKeepOneHub) {
  Start();
  csUIManager& m = Manager();
  // References, not raw pointers, so that the end of the test can see whether the objects outlived
  // the scene loads.
  Ref<csData> hub = csData::instance;
  Ref<csUIManager> manager = csUIManager::instance;
  Ref<SceneObject> mainScreen = m.csUIMain->Owner();
  User().sChoiceModel = "QH";
  User().iChoiceSize = 2;

  struct Step {
    int to;
    std::string scene;  // after the frame
    bool arReloaded;    // a fresh "AR Session" object
  } steps[] = {
      {1, "Main", false},    {3, "Main", false},     {4, "ARDetect", true},
      {4, "ARDetect", true}, {5, "ARDetect", false}, {4, "ARDetect", false},
      {3, "Main", false},    {4, "ARDetect", true},  {1, "Main", false},
  };
  Ref<SceneObject> arSession;
  // The walk starts at the title, 0. It covers both ways into an AR scene that is already loaded:
  // from 4 to 4, which must load it again, and from 5 back to 4, which must not.
  for (auto& s : steps) {
    SCOPED_TRACE("to " + std::to_string(s.to));
    SceneObject* current = nullptr;
    // Finds the screen that Leave has to hide. Index 2 has no case because the walk does not visit
    // it.
    switch (m.iIndex) {
      case 0:
        current = m.csUITitle->Owner();
        break;
      case 1:
        current = m.csUIMain->Owner();
        break;
      case 3:
        current = m.csUIView->Owner();
        break;
      case 4:
        current = m.csUIShowThis->Owner();
        break;
      case 5:
        // The device is never turned in this test, so the share screen is the portrait one.
        current = m.csUISharePort->Owner();
        break;
    }
    std::string before = Engine().ActiveSceneName();
    Leave(current, s.to);
    EXPECT_EQ(Engine().ActiveSceneName(), s.scene);
    SceneObject* now = Engine().FindObject("AR Session");
    if (s.scene == "ARDetect") {
      ASSERT_NE(now, nullptr);
      // The table's flag is compared only when the step before was in the AR scene too. Coming
      // from "Main" there is no earlier object to compare with, and finding one at all is the
      // proof of a load.
      if (arSession) {
        EXPECT_EQ(arSession.Get() != now, s.arReloaded);
      }
      arSession = now;
    } else {
      // The "AR Session" object belongs to the AR scene, so it has to be gone as soon as "Main" is
      // active.
      EXPECT_EQ(now, nullptr);
      arSession.Reset();
    }
  }
  // Loading "Main" again created a second hub and controller, which destroyed themselves.
  EXPECT_EQ(csData::instance.Get(), hub.Get());
  EXPECT_EQ(csUIManager::instance.Get(), manager.Get());
  // The static instance cannot show a second hub left behind in the scene, so the root objects are
  // counted by name as well.
  int hubs = 0;
  for (size_t i = 0; i < Engine().RootCount(); ++i)
    hubs += Engine().Root(i)->Name() == "Data";
  EXPECT_EQ(hubs, 1);
  // The size is not compared, because going from the catalogue to the preview puts it back to 0.
  EXPECT_EQ(User().sChoiceModel, "QH");
  EXPECT_TRUE(mainScreen) << "the interface did not survive the scene loads";
}

TEST_F(FlowTest, PreviewResetsTheChoiceOnlyWhenNotComingFromArOrShare) {
  struct Case {
    int from;
    bool reset;
  } cases[] = {{1, true}, {4, false}, {5, false}, {0, true}, {2, true}};
  for (auto& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from));
    Start();
    csUIManager& m = Manager();
    User().sChoiceModel = "QH";  // wall by default
    // The share screen is reached by way of the AR screen, as in the app. Screen 0 needs no call,
    // since the app starts there.
    if (c.from == 5) m.MenuChoice(4);
    if (c.from != 0) m.MenuChoice(c.from);
    Engine().Frame();
    // Set after the moves above, and to values other than the defaults 0 and 1, so that a reset
    // can be told from a choice that was kept.
    User().iChoiceSize = 2;
    User().iChoiceInstallType = 0;
    m.MenuChoice(3);
    // No frame has run since the call: the choice is reset inside MenuChoice itself.
    EXPECT_EQ(User().iChoiceSize, c.reset ? 0 : 2);
    EXPECT_EQ(User().iChoiceInstallType, c.reset ? 1 : 0);
    // Set in every case, even when the choice is kept, so the next entry into AR starts afresh
    // either way.
    EXPECT_TRUE(m.isReset);
    session_.reset();
  }
}

TEST_F(FlowTest, AnIndexOutsideTheScreensOnlyRecordsItself) {
  Start();
  csUIManager& m = Manager();
  // No screen has this number, yet iIndex takes it. No scene is loaded and no screen is shown or
  // hidden for it.
  m.MenuChoice(7);
  Engine().Frame();
  EXPECT_EQ(m.iIndex, 7);
  EXPECT_EQ(Engine().ActiveSceneName(), "Main");
  EXPECT_TRUE(Shown("UI/Portrait/Title")) << "the controller never hides the screen left";
}

TEST_F(FlowTest, FirstRunOffersTheLanguageAndWaitsForTheButton) {
  // No "FIRST" value has been stored, which is what makes this a first run.
  Start();
  csUITitle& title = *Manager().csUITitle;
  EXPECT_TRUE(Shown("UI/Portrait/Title/Page0/Language"));
  EXPECT_TRUE(Shown("UI/Portrait/Title/Page0/ButtonGroup"));
  EXPECT_FALSE(Shown("UI/Portrait/Title/Page1"));
  // The logo has two heights: entry 0 leaves room for the language choice, entry 1 is used on
  // later runs.
  EXPECT_EQ(title.rectLogo->AnchoredPosition().y, title.listLogoPosY[0]);
  ui::Dropdown& dropdown = *title.dropdownLanguage;
  ASSERT_EQ(dropdown.Options().size(), 2u);
  EXPECT_EQ(dropdown.Options()[0].text, "English");
  EXPECT_EQ(dropdown.Options()[1].text, "한국어");
  EXPECT_EQ(dropdown.captionText->GetText(), "English");
  // Well past the two seconds after which a later run moves on by itself, so a timer running here
  // would be noticed.
  Engine().RunSeconds(5);
  EXPECT_FALSE(Shown("UI/Portrait/Title/Page1"));
  title.ButtonNextPage();
  EXPECT_TRUE(Shown("UI/Portrait/Title/Page1"));
  EXPECT_FALSE(Shown("UI/Portrait/Title/Page0"));
}

TEST_F(FlowTest, LaterRunShowsTheSecondPageAfterExactlyTwoSeconds) {
  {
    // Marks the app as run before. The block closes the store before Start reads the file.
    FileSettingsStore pre(SettingsPath());
    pre.SetInt("FIRST", 1);
  }
  Start();
  csUITitle& title = *Manager().csUITitle;
  EXPECT_FALSE(Shown("UI/Portrait/Title/Page0/Language"));
  EXPECT_FALSE(Shown("UI/Portrait/Title/Page0/ButtonGroup"));
  EXPECT_EQ(title.rectLogo->AnchoredPosition().y, title.listLogoPosY[1]);
  // Start has already run one frame, and its step is part of Time(). Taking it off gives the
  // moment at which the wait began.
  const double started = Engine().Time() - Engine().DeltaTime();  // the start-up frame
  ASSERT_TRUE(Engine().RunUntil([&] { return Shown("UI/Portrait/Title/Page1"); }, 600));
  double shownAfter = Engine().Time() - started;
  // The page can only change on a frame, so it may come up to one step of 1/60 s late but never
  // early. The small margin allows for rounding in the summed frame times.
  EXPECT_GE(shownAfter, 2.0 - 1e-6);
  EXPECT_LT(shownAfter, 2.0 + 1.0 / 60 + 1e-6);
  EXPECT_FALSE(Shown("UI/Portrait/Title/Page0"));
}

TEST_F(FlowTest, LanguageChoiceStoresOnlyChangesAndRefreshesShownTexts) {
  Start();
  csUITitle& title = *Manager().csUITitle;
  auto* prompt = Obj("UI/Portrait/Title/Page0/Language/Prompt")->GetComponent<ui::Text>();
  auto* enter = Obj("UI/Portrait/Title/Page1/Enter/Label")->GetComponent<ui::Text>();
  const auto& rows = csData::instance->listLangauge;
  EXPECT_EQ(prompt->GetText(), rows[0][0]);

  title.SetLanguage(0);  // the one in force: nothing happens, nothing is written
  // Choosing the language already in use must leave no trace in the settings, so even the key has
  // to be missing.
  EXPECT_FALSE(session_->Settings().HasKey("Language"));

  // Goes through the dropdown, as a user would, so its listener is tested along with the language
  // change.
  title.dropdownLanguage->Choose(1);
  EXPECT_EQ(User().iLanguage, 1);
  EXPECT_EQ(session_->Settings().GetInt("Language", -1), 1);
  EXPECT_EQ(prompt->GetText(), rows[0][1]);
  EXPECT_EQ(title.dropdownLanguage->captionText->GetText(), "한국어");
  // A hidden page's text follows when it is shown.
  title.ButtonNextPage();
  // Row 5 is this label. It was hidden when the language changed, so showing its page has to bring
  // the text up to date.
  EXPECT_EQ(enter->GetText(), rows[5][1]);

  title.SetLanguage(0);
  // The fallback of -1 tells a stored 0 apart from a missing key.
  EXPECT_EQ(session_->Settings().GetInt("Language", -1), 0);
  EXPECT_EQ(enter->GetText(), rows[5][0]);
  // The language was set past the dropdown this time, so the dropdown has to be moved to match.
  EXPECT_EQ(title.dropdownLanguage->Value(), 0);
}

TEST_F(FlowTest, PermissionResultsAndTheirLogLines) {
  struct Case {
    std::string mode;
    int check;         // CheckPermission(false)
    int request;       // CheckPermission(true)
    const char* line;  // logged by the panel's request button, or null when it enters
  } cases[] = {
      {"granted", 1, 1, nullptr},
      {"denied", 0, 0, "PermissionDeine"},
      {"ask", 2, 1, nullptr},
  };
  // In "ask" mode the answer is 2 until a request is made, and that request is then granted. It is
  // the one mode in which the panel's button changes the outcome.
  for (auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Start(96, c.mode);
    csUITitle& title = *Manager().csUITitle;
    // Asking without a request must not change the state, or the button below would meet a
    // different answer.
    EXPECT_EQ(title.CheckPermission(false), c.check);
    title.ButtonNextPage();
    title.ButtonInToMain();
    // The title is left only on a result of 1. Both other results keep index 0 and open the
    // permission panel.
    EXPECT_EQ(Manager().iIndex, c.check == 1 ? 1 : 0);
    EXPECT_EQ(Shown("UI/Portrait/Title/Permission"), c.check != 1);
    if (c.check != 1) {
      // Created after the first attempt to enter, so only lines from the panel's own button are
      // counted.
      LogLines log;
      title.ButtonPermission();
      if (c.line) {
        EXPECT_EQ(log.Count(c.line), 1);
        EXPECT_TRUE(Shown("UI/Portrait/Title/Permission"));
        EXPECT_EQ(Manager().iIndex, 0);
        title.ButtonPermissionClose();
        EXPECT_FALSE(Shown("UI/Portrait/Title/Permission"));
      } else {
        EXPECT_EQ(Manager().iIndex, 1);
        EXPECT_FALSE(Shown("UI/Portrait/Title"));
      }
      // In "ask" mode a plain check now gives 1, because the grant is remembered. In "denied" mode
      // it stays at 0.
      EXPECT_EQ(title.CheckPermission(false), c.request);
    }
    session_.reset();
  }
}

// Answers scripted per call, for the combinations a real device gives.
class ScriptedPermissions final : public IPermissions {
 public:
  // Returned by both calls whatever names are asked for. It may be shorter or longer than the
  // request, which is how the test produces missing and surplus answers.
  std::vector<int> answer;
  std::vector<int> Check(const std::vector<std::string>&) override { return answer; }
  std::vector<int> Request(const std::vector<std::string>&) override { return answer; }
};

TEST_F(FlowTest, PermissionResultFromEachAnswer) {
  Start();
  ScriptedPermissions scripted;
  // This object lives only as long as the test body, so the device's own service is put back at
  // the end, before the session is taken down.
  Engine().SetService<IPermissions>(&scripted);
  struct Case {
    std::vector<int> answer;
    int result;
    const char* line;
  } cases[] = {
      {{1, 1}, 1, nullptr},
      {{1, 0}, 0, "PermissionDeine"},
      {{0, 2}, 2, "PermissionDontAsk"},
      {{2, 1}, 2, "PermissionDontAsk"},
      {{2, 0}, 2, "PermissionDontAsk"},
      {{1}, 1, nullptr},  // a missing answer leaves -1, which does not refuse
      {{}, 1, nullptr},
      {{1, 1, 0}, 1, nullptr},  // further answers are ignored
  };
  csUITitle& title = *Manager().csUITitle;
  // Of the first two answers, a 2 in either place decides, even next to a 0. Failing that, a 0
  // refuses, and everything else counts as granted: {0, 2} gives 2, {1, 0} gives 0 and {1} gives
  // 1.
  for (auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    scripted.answer = c.answer;
    EXPECT_EQ(title.CheckPermission(true), c.result);
    if (c.line) {
      LogLines log;
      // The button makes its own request, which meets the same scripted answer, and logs one line
      // to match.
      title.ButtonPermission();
      EXPECT_EQ(log.Count(c.line), 1);
    }
  }
  Engine().SetService<IPermissions>(static_cast<IPermissions*>(&session_->Device().Permissions()));
}

TEST_F(FlowTest, ChoiceButtonLooksAndClickability) {
  Start();
  // A choice button as owners build one: a button, a label, a background and maybe a check.
  auto sprite = [](const char* name) {
    ui::Sprite s;
    // A texture of its own for each sprite, so that comparing sprites can tell "off" from "on".
    s.texture = std::make_shared<Texture>(2, 2);
    s.texture->name = name;
    return s;
  };
  // The check mark is optional. The second pass leaves it null, and both Active and DeActive must
  // cope with that.
  for (bool withCheck : {true, false}) {
    SCOPED_TRACE(withCheck ? "with check mark" : "without check mark");
    SceneObject* o = Engine().CreateObject("Choice", Obj("UI/Portrait/Title"));
    o->AddComponent<ui::UIRect>();
    auto* button = o->AddComponent<ui::Button>();
    auto* back = o->AddComponent<ui::Image>();
    SceneObject* label = Engine().CreateObject("Label", o);
    label->AddComponent<ui::UIRect>();
    auto* text = label->AddComponent<ui::Text>();
    ui::Image* check = nullptr;
    if (withCheck) {
      SceneObject* c = Engine().CreateObject("Check", o);
      c->AddComponent<ui::UIRect>();
      check = c->AddComponent<ui::Image>();
    }
    // The references are filled in by hand here, and must be set before Init and Active use them.
    auto* choice = o->AddComponent<csUIButtonChoice>();
    choice->buttonThis = button;
    choice->textInner = text;
    choice->imageBack = back;
    // The order matters: entry 0 is the look at rest, entry 1 the look when chosen.
    choice->listBack = {sprite("off"), sprite("on")};
    choice->imageCheck = check;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    choice->Init("한국어");
    EXPECT_EQ(text->GetText(), "한국어");
    // Called twice because an owner may activate a button that is already chosen. The second call
    // must change nothing.
    for (int twice = 0; twice < 2; ++twice) {
      choice->Active();
      EXPECT_EQ(back->sprite, choice->listBack[1]);
      // Being chosen disables the button, so choosing it again does nothing.
      EXPECT_FALSE(button->Enabled());
      if (check) {
        EXPECT_TRUE(check->Enabled());
      }
    }
    button->Click();
    EXPECT_EQ(clicks, 0) << "the chosen button took a click";
    for (int twice = 0; twice < 2; ++twice) {
      choice->DeActive();
      EXPECT_EQ(back->sprite, choice->listBack[0]);
      EXPECT_TRUE(button->Enabled());
      if (check) {
        EXPECT_FALSE(check->Enabled());
      }
    }
    button->Click();
    // Also proves that the listener was connected all along, so the 0 above came from the disabled
    // button.
    EXPECT_EQ(clicks, 1);
    // Removes the button before the next pass builds another one under the same parent and name.
    Engine().Destroy(o);
  }
}

}  // namespace
}  // namespace tvar
