/*
 * Drives the TV preview screen through opening a model, downloading it, choosing size and type,
 * handling gestures and leaving. Open starts a download when the model has no templates and the
 * test then ends it, while a model that already has them is generated within the call.
 * ModelViewTest uses that shortcut by putting its own box templates on the first size of A9, and
 * GestureTest builds on it so that each gesture starts from a model on screen. User() holds the
 * chosen size and type, and the checks compare it with the dropdowns and the generated instance,
 * which have to agree with it.
 */
#include "preview/csUIView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/preview/PreviewFixture.h"

namespace tvar::test {
namespace {

// The label is inches times 2.54, rounded to whole centimetres: 55 gives 139.7 and so 140, 43
// gives 109.22 and so 109. The 75 inch case pins the rounding of halves, since rounding to even
// would print 190.
TEST(PreviewLabels, SizeLabelsComputeCentimetresInSinglePrecision) {
  struct Case {
    int inch;
    const char* label;
  } cases[] = {{55, "<b>55inch (140cm)</b>"},
               {65, "<b>65inch (165cm)</b>"},
               {75, "<b>75inch (191cm)</b>"},  // 190.5 exactly in single precision: away from 0
               {43, "<b>43inch (109cm)</b>"},
               {98, "<b>98inch (249cm)</b>"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.inch);
    EXPECT_EQ(csUIView::SizeLabel(c.inch), c.label);
  }
}

TEST_F(PreviewTest, ADownloadShowsItsProgressClampedAndThenTheModel) {
  LogLines log;
  Open("A9");
  EXPECT_TRUE(Shown("UI/Portrait/View"));
  EXPECT_TRUE(Shown(View().objDownload));
  EXPECT_EQ(View().iStateDownload, -1);
  // One request goes out, with the model key in lower case in its path. ASSERT is used because the
  // progress steps below act on that request.
  ASSERT_EQ(content.urls, (std::vector<std::string>{"http://127.0.0.1:8765/Android/a9"}));
  EXPECT_FALSE(View().trGen);
  // The name line is there before the download ends; the lists are not.
  EXPECT_EQ(View().textName->GetText(), "Aurelin OLED / 65" + Model("A9").sName);
  EXPECT_TRUE(View().listSize.empty());

  struct Case {
    float progress;
    const char* text;
    float bar;
  } cases[] = {{0.456f, "46%", 0.456f}, {0.125f, "13%", 0.125f}, {0, "0%", 0}, {1, "100%", 1}};
  // The text is the rounded percentage and the bar takes the raw fraction. 0.125 is 12.5 %, a half
  // that must go up to 13.
  for (auto& c : cases) {
    SCOPED_TRACE(c.progress);
    content.Last().progress = c.progress;
    Engine().RunFrames(2);  // the loader reports it, the screen shows it in the next frame
    EXPECT_EQ(View().textDownloadProgress->GetText(), c.text);
    EXPECT_FLOAT_EQ(View().imageDownloadProgress->fillAmount, c.bar);
  }
  // Done: the loader ramps past 1, the screen shows at most 100 %.
  content.Last().done = true;
  content.Last().package = PackageOf("A9");
  // The frame limit turns an overlay that stays up into a failed check below instead of an endless
  // loop.
  for (int i = 0; i < 600 && Shown(View().objDownload); ++i) {
    Engine().Frame();
    EXPECT_LE(View().imageDownloadProgress->fillAmount, 1);
  }
  EXPECT_EQ(View().iStateDownload, 0);
  EXPECT_EQ(View().textDownloadProgress->GetText(), "100%");
  EXPECT_FALSE(Shown(View().objDownload));
  ASSERT_TRUE(View().trGen);
  // rfind with position 0 is a starts-with test, so whatever the instance name carries after the
  // template name does not matter.
  EXPECT_EQ(View().trGen->Name().rfind("65A9_Stand_Prefab", 0), 0u);
  EXPECT_EQ(View().listSize,
            (std::vector<std::string>{"<b>65inch (165cm)</b>", "<b>77inch (196cm)</b>",
                                      "<b>97inch (246cm)</b>"}));
  EXPECT_EQ(Options(View().dropdownSize), View().listSize);
  EXPECT_EQ(Caption(View().dropdownSize), "<b>65inch (165cm)</b>");
  EXPECT_EQ(Options(View().dropdownType), (std::vector<std::string>{"Stand", "Wall mount"}));
  EXPECT_EQ(Caption(View().dropdownType), "Stand");
  EXPECT_TRUE(View().trGen->GetComponent<csContent>());
}

TEST_F(PreviewTest, ACachedModelIsShownWithinActiveWithoutTheOverlay) {
  OpenLoaded("A9");
  View().ButtonClose();
  ASSERT_EQ(Manager().iIndex, 1);
  const size_t requests = content.requests.size();
  Open("A9");
  // The templates are still loaded from the first visit, so reopening sends no request and has the
  // model ready when Open returns, without a frame in between.
  EXPECT_EQ(content.requests.size(), requests);
  EXPECT_FALSE(Shown(View().objDownload));
  EXPECT_TRUE(View().trGen);
  EXPECT_EQ(Instances(), 1u);
}

TEST_F(PreviewTest, AFailedDownloadEndsWithTheOverlayGoneNoModelAndTheListsFilled) {
  struct Case {
    const char* name;
    bool networkError;
  } cases[] = {{"network error (102)", true}, {"no package in the answer (103)", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open("A7");
    // Set after Open, because entering the screen can itself reset the choice. Type 0 is then what
    // the end of the download finds.
    User().iChoiceInstallType = 0;
    // Moves the camera off its rest position, so that the check below proves a reset even though
    // no model is generated.
    CameraTransform().localPosition = {0.3f, 0.2f, -10};
    Finish(nullptr, c.networkError);
    // The state keeps the reason: 102 when the network failed, 103 when the answer came without a
    // package. A successful download leaves 0, and -1 stands while it is running.
    EXPECT_EQ(View().iStateDownload, c.networkError ? 102 : 103);
    EXPECT_FALSE(Shown(View().objDownload));
    EXPECT_FALSE(View().trGen);
    EXPECT_EQ(Instances(), 0u);
    // Neither template: the fall-back switches the type once.
    EXPECT_EQ(User().iChoiceInstallType, 1);
    EXPECT_EQ(View().listSize.size(), 4u);
    EXPECT_EQ(Options(View().dropdownSize).size(), 4u);
    EXPECT_EQ(CameraTransform().localPosition, csUIView::kCameraRest);
    // Into AR does nothing without a model; close still leaves.
    View().ButtonIntoAR();
    EXPECT_TRUE(Shown("UI/Portrait/View"));
    View().ButtonClose();
    EXPECT_FALSE(Shown("UI/Portrait/View"));
    EXPECT_EQ(Manager().iIndex, 1);
  }
  // Opening the model again starts a new download.
  Open("A7");
  // Two failed rounds and this one make three: a failure is not remembered as a loaded model.
  EXPECT_EQ(content.requests.size(), 3u);
}

TEST_F(PreviewTest, TheInstallationTypeFallsBackToTheTemplateThatExists) {
  struct Case {
    const char* name;
    int type;             // before the download ends
    const char* dropped;  // the template missing at size index 0
    int expected;
  } cases[] = {
      {"stand missing", 0, "55A7_Stand_Prefab", 1},
      {"wall missing", 1, "55A7_Wall_Prefab", 0},
      {"stand present", 0, "55A7_Wall_Prefab", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous round loaded, so that each round downloads again and the dropped
    // template is really absent.
    for (auto& s : *Model("A7").listSize)
      s.objContentStand = s.objContentWall = nullptr;
    Open("A7");
    User().iChoiceInstallType = c.type;
    Finish(PackageOf("A7", {c.dropped}));
    // The type switches when the template of the chosen type is missing. In the third case the
    // wall template is missing while the stand is chosen, and the choice stays 0.
    EXPECT_EQ(User().iChoiceInstallType, c.expected);
    ASSERT_TRUE(View().trGen);
    EXPECT_NE(View().trGen->Name().find(c.expected ? "_Wall_Prefab" : "_Stand_Prefab"),
              std::string::npos);
    View().ButtonClose();
  }
}

// QH and Q7 are offered for the wall alone, QJ loses the wall at size index 0, and A9 has both
// types.
TEST_F(PreviewTest, ModelRulesDecideTheOfferedTypes) {
  struct Case {
    const char* model;
    int size;
    std::vector<std::string> types;
  } cases[] = {
      {"QH", 0, {"Wall mount"}},          {"QH", 2, {"Wall mount"}},
      {"Q7", 1, {"Wall mount"}},          {"QJ", 0, {"Stand"}},
      {"QJ", 1, {"Stand", "Wall mount"}}, {"A9", 0, {"Stand", "Wall mount"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " size " + std::to_string(c.size));
    OpenLoaded(c.model);
    View().SetSize(c.size);
    EXPECT_EQ(Options(View().dropdownType), c.types);
    // With a single entry the dropdown position is not the type number: QH is on the wall, type 1,
    // yet its entry sits at position 0. The type can index the list when both entries are there.
    EXPECT_EQ(
        Caption(View().dropdownType),
        c.types.size() == 1 ? c.types[0] : c.types[static_cast<size_t>(User().iChoiceInstallType)]);
    View().ButtonClose();
  }
}

TEST_F(PreviewTest, QjOnTheWallGoesBackToItsStandAtTheSmallestSize) {
  LogLines log;
  OpenLoaded("QJ");
  View().SetSize(1);
  // The wall has to be chosen at size 1, because QJ does not offer it at size 0. Going back to
  // size 0 then leaves a type that is no longer on offer, and the view must correct it together
  // with the model.
  View().SetType(1);
  ASSERT_EQ(User().iChoiceInstallType, 1);
  View().SetSize(0);
  EXPECT_EQ(User().iChoiceSize, 0);
  EXPECT_EQ(User().iChoiceInstallType, 0);
  EXPECT_EQ(Options(View().dropdownType), (std::vector<std::string>{"Stand"}));
  EXPECT_NE(View().trGen->Name().find("48QJ_Stand_Prefab"), std::string::npos);
  // One line for each of the two SetSize calls; the type change in between adds none.
  EXPECT_EQ(log.Count("ChangeSize"), 2);
  // The size dropdown is not refilled by a size change.
  EXPECT_EQ(Caption(View().dropdownSize), "<b>48inch (122cm)</b>");
}

TEST_F(PreviewTest, TheDimensionTextFollowsTheModelAndTheType) {
  OpenLoaded("QH");
  const std::string qh = View().textSize->GetText();
  // QH describes two devices at once: the wall dimensions belong to the TV and the stand
  // dimensions to the box, whichever type is chosen. Other models show one unlabelled line for the
  // current type.
  const Common::ContentInfoSize& s = Size("QH", 0);
  const std::string tv = "TV Size : <b>W</b> " + s.sSizeWall.w + " X <b>H</b> " + s.sSizeWall.h +
                         " X <b>D</b> " + s.sSizeWall.d + " (mm)\n";
  const std::string box = "AIO Box : <b>W</b> " + s.sSizeStand.w + " X <b>H</b> " + s.sSizeStand.h +
                          " X <b>D</b> " + s.sSizeStand.d + " (mm)\n";
  EXPECT_EQ(qh, tv + box + s.sDetail);
  View().ButtonClose();

  OpenLoaded("A7");
  const Common::ContentInfoSize& a = Size("A7", 0);
  auto line = [](const Common::SizeDetail& d) {
    return "<b>W</b> " + d.w + " X <b>H</b> " + d.h + " X <b>D</b> " + d.d + " (mm)\n";
  };
  // A copy taken before the entry is edited below, so the earlier expectations keep the original
  // detail.
  const std::string detail = a.sDetail == "null" ? "" : a.sDetail;
  EXPECT_EQ(View().textSize->GetText(), line(a.sSizeStand) + detail);
  View().SetType(1);
  EXPECT_EQ(View().textSize->GetText(), line(a.sSizeWall) + detail);
  // "null" adds nothing; any other detail follows the last line break unchanged.
  Size("A7", 0).sDetail = "null";
  // Editing the data does not change the text by itself; SetInfo builds it again from the current
  // entry.
  View().SetInfo();
  EXPECT_EQ(View().textSize->GetText(), line(a.sSizeWall));
  Size("A7", 0).sDetail = "Includes a remote";
  View().SetInfo();
  EXPECT_EQ(View().textSize->GetText(), line(a.sSizeWall) + "Includes a remote");
  // The name line: line name, " / ", the diagonal directly followed by the model name.
  EXPECT_EQ(View().textName->GetText(), "Aurelin OLED / 55" + Model("A7").sName);
}

TEST_F(PreviewTest, ChoosingATypeWithoutItsTemplateLogsAndKeepsTheOldType) {
  LogLines log;
  OpenLoaded("A5");
  Size("A5", 0).objContentWall = nullptr;
  // Kept to show that a refused choice leaves the very same instance in place instead of
  // generating an equal one.
  SceneObject* before = View().trGen.Get();
  View().dropdownType->Choose(1);  // as the user picks it
  EXPECT_EQ(log.Count("TV 없음"), 1);
  EXPECT_EQ(User().iChoiceInstallType, 0);
  // Choose has already moved the dropdown to 1, so the view must put it back to 0, or the caption
  // would disagree with the model shown.
  EXPECT_EQ(View().dropdownType->Value(), 0);
  EXPECT_EQ(Caption(View().dropdownType), "Stand");
  EXPECT_EQ(View().trGen.Get(), before);
  // With the template: the type changes and the model is made again.
  View().SetSize(1);
  View().dropdownType->Choose(1);
  EXPECT_EQ(User().iChoiceInstallType, 1);
  EXPECT_NE(View().trGen->Name().find("55A5_Wall_Prefab"), std::string::npos);
  EXPECT_EQ(Instances(), 1u);
}

TEST_F(PreviewTest, TheSizeDropdownAndSetSizeThisPickTheSize) {
  OpenLoaded("V9");
  View().dropdownSize->Choose(2);
  EXPECT_EQ(User().iChoiceSize, 2);
  EXPECT_NE(View().trGen->Name().find("85V9_"), std::string::npos);
  // The bare object has nothing but its name to tell which size is meant. This name fits size 1;
  // the second one below fits no size of V9, and the choice stays where it was.
  SceneObject* entry = Engine().CreateObject("Item 1: <b>75inch (191cm)</b>");
  View().SetSizeThis(entry);
  EXPECT_EQ(User().iChoiceSize, 1);
  SceneObject* other = Engine().CreateObject("Item 9: 12inch");
  View().SetSizeThis(other);
  EXPECT_EQ(User().iChoiceSize, 1);
}

TEST_F(PreviewTest, EnteringFromTheCatalogueResetsTheChoiceAndFromArOrShareKeepsIt) {
  struct Case {
    // The screen index the preview is entered from: 1 and 2 start afresh with size 0 and the
    // model's default type, while 4 and 5 return to the same model with the user's choice intact.
    int from;
    bool reset;
  } cases[] = {{1, true}, {2, true}, {4, false}, {5, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.from);
    OpenLoaded("V8");
    View().SetSize(2);
    View().SetType(1);
    // The screen is switched off directly, so the next Open activates it again with size 2 and
    // type 1 still chosen.
    View().Owner()->SetActive(false);
    Open("V8", c.from);
    EXPECT_EQ(User().iChoiceSize, c.reset ? 0 : 2);
    EXPECT_EQ(User().iChoiceInstallType, c.reset ? Model("V8").iInstallDefault : 1);
    View().Owner()->SetActive(false);
  }
}

TEST_F(PreviewTest, TheHelpPanelOpensOnTheFirstPreviewOnlyAndTheHintEveryTime) {
  OpenLoaded("A9");
  EXPECT_TRUE(Shown(View().objHelp_1));
  EXPECT_TRUE(Shown(View().objHelp_0));
  View().ButtonHelpClose();
  View().ButtonClose();
  Open("A9");
  // The panel is shown once by itself and afterwards on ButtonHelp, while the hint comes back at
  // each opening.
  EXPECT_FALSE(Shown(View().objHelp_1));
  EXPECT_TRUE(Shown(View().objHelp_0));
  View().ButtonHelp();
  EXPECT_TRUE(Shown(View().objHelp_1));
}

TEST_F(PreviewTest, TheBackKeyClosesTheHelpPanelFirstThenTheScreen) {
  OpenLoaded("A9");
  ASSERT_TRUE(Shown(View().objHelp_1));
  session_->Device().Input().PressBack();
  // The key press takes effect in the next frame. One press closes one layer, so the screen must
  // still be there after the first.
  Engine().Frame();
  EXPECT_FALSE(Shown(View().objHelp_1));
  EXPECT_TRUE(Shown("UI/Portrait/View"));
  session_->Device().Input().PressBack();
  Engine().Frame();
  EXPECT_FALSE(Shown("UI/Portrait/View"));
  EXPECT_EQ(Manager().iIndex, 1);
  EXPECT_EQ(Instances(), 0u);
}

TEST_F(PreviewTest, CloseReturnsToTheCatalogueOrToTheArScreen) {
  struct Case {
    bool isMain;
    int next;
  } cases[] = {{true, 1}, {false, 4}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.isMain);
    OpenLoaded("A9", 1, c.isMain);
    View().ButtonClose();
    EXPECT_EQ(Manager().iIndex, c.next);
    EXPECT_FALSE(View().trGen);
    EXPECT_FALSE(Shown("UI/Portrait/View"));
    Engine().Frame();
  }
}

TEST_F(PreviewTest, IntoArDestroysTheModelAtOnceAndOpensTheArScreen) {
  OpenLoaded("A9");
  // A second reference to the same object. It turns false because the object is destroyed, which
  // clearing trGen alone would not show, and no frame runs in between.
  Ref<SceneObject> model = View().trGen;
  View().ButtonIntoAR();
  EXPECT_FALSE(model);
  EXPECT_EQ(Manager().iIndex, 4);
  EXPECT_FALSE(Shown("UI/Portrait/View"));
}

// --- the model view ---

class ModelViewTest : public PreviewTest {
 protected:
  // A stand and a wall template of the given box, on the first size of A9.
  void UseBox(Vec3 box, bool withBox = true) {
    // Both templates start at scale 3, a value no normalised box here produces, so a test can tell
    // a computed scale from an untouched one. The child named Image is the picture csContent looks
    // for.
    for (auto* t : {&stand_, &wall_}) {
      *t = SceneObject::CreateTemplate(t == &stand_ ? "BoxStand" : "BoxWall");
      (*t)->transform.localScale = {3, 3, 3};
      if (withBox) (*t)->AddComponent<BoxVolume>()->size = box;
      (*t)->CreateChild("Image");
    }
    // The size entry holds plain pointers and the fixture owns the templates. A second UseBox
    // destroys the old pair, so both pointers must be set again before anything is generated.
    Size("A9", 0).objContentStand = stand_.get();
    Size("A9", 0).objContentWall = wall_.get();
  }
  std::unique_ptr<SceneObject> stand_, wall_;
};

// The scale is 2 / box width and replaces the template's own 3: width 4 gives 0.5. The pan limits
// are 0.7 times the unscaled width and height, so a 4 x 2.4 box gives 2.8 and 1.68 although it is
// shown two units wide.
TEST_F(ModelViewTest, TheModelIsShownTwoUnitsWideWithPanLimitsFromItsBox) {
  struct Case {
    Vec3 box;
    float scale, limitX, limitY;
  } cases[] = {{{2, 1.2f, 0.4f}, 1, 1.4f, 0.84f},
               {{4, 2.4f, 0.8f}, 0.5f, 2.8f, 1.68f},
               {{1.5f, 0.9f, 0.1f}, 2 / 1.5f, 1.05f, 0.63f}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.box.x);
    UseBox(c.box);
    Open("A9");
    ASSERT_TRUE(View().trGen);
    const Vec3 s = View().trGen->transform.localScale;
    EXPECT_FLOAT_EQ(s.x, c.scale);
    EXPECT_FLOAT_EQ(s.y, c.scale);
    EXPECT_FLOAT_EQ(s.z, c.scale);
    EXPECT_FLOAT_EQ(View().fMoveLimitX, c.limitX);
    EXPECT_FLOAT_EQ(View().fMoveLimitY, c.limitY);
    View().ButtonClose();
  }
}

TEST_F(ModelViewTest, EachGenerationReplacesTheInstanceAndResetsTheView) {
  UseBox({2, 1.2f, 0.4f});
  Open("A9");
  // Open has already generated one instance; this second call must replace it, not add to it.
  View().GenObejct();
  EXPECT_EQ(Instances(), 1u);
  EXPECT_EQ(View().trGen->Name(), "BoxStand");
  // A tilted, turned, zoomed-in and panned view...
  Pivot()->transform.SetLocalEulerAngles({20, 0, 0});
  View().trGen->transform.SetLocalEulerAngles({0, 40, 0});
  View().camRender->fieldOfView = 7;
  CameraTransform().localPosition = {0.5f, -0.3f, -10};
  // ...is fully reset by a change of type or size.
  View().SetType(1);
  EXPECT_EQ(Instances(), 1u);
  EXPECT_EQ(View().trGen->Name(), "BoxWall");
  EXPECT_EQ(CameraTransform().localPosition, csUIView::kCameraRest);
  EXPECT_FLOAT_EQ(View().camRender->fieldOfView, View().fZoomMax);
  // Tilt sits on the pivot, which outlives the instance and needs an explicit reset. The turn sits
  // on the generated object itself.
  EXPECT_LT(Quat::Angle(Pivot()->transform.localRotation, Quat{}), 1e-3f);
  EXPECT_LT(Quat::Angle(View().trGen->transform.localRotation, Quat{}), 1e-3f);
  EXPECT_EQ(View().trGen->transform.localPosition, (Vec3{0, 0, 0}));
  // The presentation component found the picture and shows it.
  auto* presentation = View().trGen->GetComponent<csContent>();
  ASSERT_TRUE(presentation);
  EXPECT_TRUE(presentation->objImage);
}

TEST_F(ModelViewTest, AMissingBoxOrTemplateLeavesScaleAndLimitsAlone) {
  UseBox({2, 1.2f, 0.4f});
  Open("A9");
  ASSERT_FLOAT_EQ(View().fMoveLimitX, 1.4f);
  UseBox({}, /*withBox=*/false);
  View().GenObejct();
  ASSERT_TRUE(View().trGen);
  EXPECT_EQ(View().trGen->transform.localScale, (Vec3{3, 3, 3}));
  // Still 0.7 x 2 from the earlier box: without a box there is nothing to compute from, and the
  // last limits stay.
  EXPECT_FLOAT_EQ(View().fMoveLimitX, 1.4f);
  // No template: the old instance goes, the camera resets, nothing new appears.
  CameraTransform().localPosition = {0.4f, 0, -10};
  Size("A9", 0).objContentStand = nullptr;
  View().GenObejct();
  EXPECT_EQ(Instances(), 0u);
  EXPECT_FALSE(View().trGen);
  EXPECT_EQ(CameraTransform().localPosition, csUIView::kCameraRest);
  // A box without width cannot be normalised: kept at the stored scale, no division by zero.
  UseBox({0, 1, 1});
  View().GenObejct();
  EXPECT_EQ(View().trGen->transform.localScale, (Vec3{3, 3, 3}));
}

// --- the gestures ---

class GestureTest : public ModelViewTest {
 protected:
  void SetUp() override {
    ModelViewTest::SetUp();
    UseBox({2, 1.2f, 0.4f});
    Open("A9");
    ASSERT_TRUE(View().trGen);
  }
  void One(Vec2 delta) { View().ActionOne(*Pointer(0, {500, 1500}, delta)); }
  // Puts two fingers the given distance apart on a horizontal line. Successive calls act as
  // successive frames of one pinch until ActionTwo gets a null list.
  void Two(float distance) {
    csUIMultiMove::PointerList list{Pointer(0, {300, 1500}), Pointer(1, {300 + distance, 1500})};
    View().ActionTwo(&list);
  }
  // Euler angles read back between 0 and 360, so a tilt of -10 appears as 350.
  float Tilt() { return Pivot()->transform.LocalEulerAngles().x; }
  float Turn() { return View().trGen->transform.LocalEulerAngles().y; }
  float Fov() { return View().camRender->fieldOfView; }
};

TEST_F(GestureTest, OneFingerTurnsAndTiltsWithinTheLimits) {
  View().fRotSpeed = 0.2f;
  One({100, 50});
  EXPECT_NEAR(Turn(), 340, 1e-3);  // -20
  EXPECT_NEAR(Tilt(), 350, 1e-3);  // -10
  EXPECT_FALSE(Shown(View().objHelp_0));

  struct Case {
    float tilt, dy, expected;
  } cases[] = {{60, -10, 65}, {300, 10, 295}, {10, 20, 350},
               {350, -10, 0}, {0, 5, 355},    {40, -10, 50}};
  // At speed 1 the new tilt is the old one minus dy, held within 65 degrees either way: 60 + 10
  // stops at 65, and 300, which is -60, minus 10 stops at 295. The clamp has to work on signed
  // angles, or 10 - 20 = -10 would not come out as 350.
  View().fRotSpeed = 1;
  for (auto& c : cases) {
    SCOPED_TRACE(c.tilt);
    Pivot()->transform.SetLocalEulerAngles({c.tilt, 0, 0});
    One({0, c.dy});
    // Compares modulo 360, so that a result just below 360 counts as equal to an expected 0.
    EXPECT_NEAR(std::remainder(Tilt() - c.expected, 360.0f), 0, 1e-3) << Tilt();
  }
}

TEST_F(GestureTest, ZoomedInOneFingerPansTheCameraAgainstTheFingerWithinTheLimits) {
  // Below the widest field of view the same one-finger drag pans instead of turning. The camera
  // moves against the finger: -20 x 0.01 gives +0.2 in x.
  View().camRender->fieldOfView = View().fZoomMax - 1.5f;
  View().fMoveSpeed = 0.01f;
  One({-20, 10});
  EXPECT_NEAR(CameraTransform().localPosition.x, 0.2f, 1e-5);
  EXPECT_NEAR(CameraTransform().localPosition.y, -0.1f, 1e-5);
  // Without limits these drags would add 15 in x and -20 in y, so both axes must end on their
  // limits, 1.4 and -0.84.
  for (int i = 0; i < 50; ++i)
    One({-30, 40});
  const Vec3 c = CameraTransform().localPosition;
  EXPECT_FLOAT_EQ(c.x, View().fMoveLimitX);
  EXPECT_FLOAT_EQ(c.y, -View().fMoveLimitY);
  EXPECT_FLOAT_EQ(c.z, -10);
  // No turn or tilt in pan mode.
  EXPECT_NEAR(Turn(), 0, 1e-4);
  EXPECT_NEAR(Tilt(), 0, 1e-4);
}

TEST_F(GestureTest, APinchRecordsItsBaselineThenZoomsWithinTheRange) {
  View().fZoomSpeed = 0.01f;
  const float rest = Fov();
  // The first call of a pinch has no earlier distance to compare with, so it records 300 and
  // leaves the zoom alone. The next one narrows the view by (400 - 300) x 0.01 = 1.
  Two(300);
  EXPECT_FLOAT_EQ(Fov(), rest);
  EXPECT_FLOAT_EQ(View().fDistanceStandard, 300);
  Two(400);
  EXPECT_FLOAT_EQ(Fov(), rest - 1);
  // Each call is compared with the one before and asks for 5 less, ten times over, which runs well
  // past the minimum.
  for (int i = 0; i < 10; ++i)
    Two(400 + 500 * (i + 1));
  EXPECT_FLOAT_EQ(Fov(), View().fZoomMin);
  // Lifting a finger ends the pinch.
  View().ActionTwo(nullptr);
  EXPECT_FLOAT_EQ(View().fDistanceStandard, 0);
  // Records a new baseline. Had the last distance of 5400 been kept, this call would zoom out by
  // 53 at once.
  Two(100);
  EXPECT_FLOAT_EQ(Fov(), View().fZoomMin);
}

TEST_F(GestureTest, FingersClosingFastZoomOutAndDriftTheCameraBackTowardRest) {
  View().fZoomSpeed = 0.01f;
  View().camRender->fieldOfView = 10;
  CameraTransform().localPosition = {0.5f, 0, -10};
  Two(300);
  Two(280);  // k = -0.2
  EXPECT_FLOAT_EQ(Fov(), 10.2f);
  const float dt = View().DeltaTime();
  // With a frame time of zero the drift would be zero too, and the next check would hold without
  // any movement.
  ASSERT_GT(dt, 0);
  // t = (8 - 4 x 0.5) x dt of the way back.
  EXPECT_NEAR(CameraTransform().localPosition.x, 0.5f - 0.5f * 6 * dt, 1e-5);
  // A slow close (k = -0.05) zooms out without moving the camera.
  const float x = CameraTransform().localPosition.x;
  Two(275);
  // The baseline moved on to 280, so this step is 5 x 0.01 = 0.05, too slow to start the drift.
  EXPECT_FLOAT_EQ(CameraTransform().localPosition.x, x);
  // Two units or more away: no drift.
  CameraTransform().localPosition = {2.5f, 0, -10};
  // A fast close, k = -0.75. At 2.5 units the factor 8 - 4 x 2.5 would be -2 and push the camera
  // further out, hence the cut-off at two units.
  Two(200);
  EXPECT_FLOAT_EQ(CameraTransform().localPosition.x, 2.5f);
}

TEST_F(GestureTest, WithoutAModelOneFingerOnlyHidesTheHintAndTwoChangeNothing) {
  // A marker value: without a model a pinch must neither record its distance nor clear the
  // baseline when it ends.
  View().fDistanceStandard = 123;
  Size("A9", 0).objContentStand = nullptr;
  View().GenObejct();
  View().objHelp_0->SetActive(true);
  One({100, 100});
  EXPECT_FALSE(Shown(View().objHelp_0));
  Two(500);
  View().ActionTwo(nullptr);
  EXPECT_FLOAT_EQ(View().fDistanceStandard, 123);
  EXPECT_FLOAT_EQ(Fov(), View().fZoomMax);
}

TEST_F(GestureTest, RealFingersOnTheRenderViewTurnAndPinch) {
  auto& input = session_->Device().Input();
  // The first preview opens the help panel; it is closed so that the fingers act on the render
  // view.
  View().ButtonHelpClose();
  const Vec2 c = View().rectRender->ScreenRect().center();
  input.FingerDown(0, c);
  Engine().Frame();
  // One move per frame, ten times 20, adds up to the 200 units of drag used in the check of the
  // turn.
  for (int i = 1; i <= 10; ++i) {
    input.FingerMove(0, c + Vec2{20.0f * static_cast<float>(i), 0});
    Engine().Frame();
  }
  input.FingerUp(0);
  Engine().Frame();
  EXPECT_NEAR(Turn(), 360 - 200 * View().fRotSpeed, 1e-2);
  EXPECT_FALSE(Shown(View().objHelp_0));

  // Spreading two fingers zooms in; a third finger is ignored.
  const float before = Fov();
  input.FingerDown(1, c - Vec2{100, 0});
  input.FingerDown(2, c + Vec2{100, 0});
  // The third finger moves much further than the other two, so counting it in the distance would
  // clearly spoil the expected zoom.
  input.FingerDown(3, c + Vec2{0, 300});
  Engine().Frame();
  for (int i = 1; i <= 5; ++i) {
    input.FingerMove(1, c - Vec2{100.0f + 20 * i, 0});
    input.FingerMove(2, c + Vec2{100.0f + 20 * i, 0});
    input.FingerMove(3, c + Vec2{0, 300.0f + 300 * i});
    Engine().Frame();
  }
  // Fingers 1 and 2 go from 200 to 400 apart. The frame before the loop recorded the 200, so the
  // whole spread of 200 counts.
  EXPECT_NEAR(Fov(), before - 200 * View().fZoomSpeed, 1e-3);
  for (int id : {1, 2, 3})
    input.FingerUp(id);
  Engine().Frame();
  EXPECT_FLOAT_EQ(View().fDistanceStandard, 0);
}

}  // namespace
}  // namespace tvar::test
