// The catalogue screen and its widgets on the real interface: cards made at start-up, the
// lists per tab, the slide, the swipe tracker's bounds, the back key, and the state kept
// across visits.

#include <cmath>

#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "tests/catalogue/CatalogueFixture.h"

namespace tvar::test {
namespace {

using ui::UIRect;

TEST_F(CatalogueTest, InitMakesOneHiddenCardPerModelInEachContainer) {
  Start();
  const size_t models = csData::instance->dicContent.Size();
  ASSERT_EQ(models, 17u);
  EXPECT_FALSE(Main().Owner()->ActiveSelf());
  ASSERT_EQ(Main().listContent.size(), 2u);
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    ASSERT_EQ(Cards(j).size(), models);
    SceneObject* content =
        Main().listContent[static_cast<size_t>(j)].scrollContent->content->Owner();
    for (auto& card : Cards(j)) {
      ASSERT_TRUE(card);
      EXPECT_EQ(card->Owner()->Parent(), content);
      EXPECT_FALSE(card->Owner()->ActiveSelf());
      EXPECT_EQ(card->csUIMain.Get(), &Main());
    }
    EXPECT_FALSE(ListRect(j).Owner()->ActiveSelf());
    EXPECT_FLOAT_EQ(ListRect(j).AnchoredPosition().x,
                    ListRect(j).rect().width * static_cast<float>(j));
  }
  EXPECT_EQ(ListRect(1).rect().width, 1080);
  EXPECT_EQ(TabLooks(), "dddd");
  EXPECT_EQ(Main().csUIMainMove->csUIMain.Get(), &Main());
  EXPECT_EQ(Main().csUIMainMove->rectMain.Get(), Main().Owner()->GetComponent<UIRect>());
}

TEST_F(CatalogueTest, TabsShowTheProductLinesOfTheCatalogueAsset) {
  Start();
  const auto& types = *csData::GetTypeData();
  ASSERT_EQ(Main().listTap.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (SceneObject* look :
         {Main().listTap[i]->objActive.Get(), Main().listTap[i]->objDeActive.Get()})
      for (ui::Text* t : look->GetComponentsInChildren<ui::Text>(IncludeHidden::Yes))
        EXPECT_EQ(t->GetText(), types[i].sName);
  }
}

TEST_F(CatalogueTest, TabLooks) {
  Start();
  csUIMainTapButton& tab = *Main().listTap[0];
  tab.Active();
  EXPECT_TRUE(tab.objActive->ActiveSelf());
  EXPECT_FALSE(tab.objDeActive->ActiveSelf());
  tab.Active();
  EXPECT_TRUE(tab.objActive->ActiveSelf());
  tab.DeActive();
  EXPECT_FALSE(tab.objActive->ActiveSelf());
  EXPECT_TRUE(tab.objDeActive->ActiveSelf());
  tab.Active();
  tab.Init();
  EXPECT_FALSE(tab.objActive->ActiveSelf());
  EXPECT_TRUE(tab.objDeActive->ActiveSelf());
}

// The selected look differs in colour and bar only: its name takes the same lines as the
// unselected one's, so the tab row never reflows when the selection moves.
TEST_F(CatalogueTest, BothTabLooksLayTheNameOutAlike) {
  Start();
  for (size_t i = 0; i < Main().listTap.size(); ++i) {
    SCOPED_TRACE(i);
    csUIMainTapButton& tab = *Main().listTap[i];
    auto on = tab.objActive->GetComponentsInChildren<ui::Text>(IncludeHidden::Yes);
    auto off = tab.objDeActive->GetComponentsInChildren<ui::Text>(IncludeHidden::Yes);
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(on[0]->bold, off[0]->bold);
    EXPECT_EQ(on[0]->fontSize, off[0]->fontSize);
    tab.Active();
    E().Frame();
    const float width = on[0]->Owner()->GetComponent<UIRect>()->WorldRect().width;
    const Vec2 selected = on[0]->PreferredSize(width);
    tab.DeActive();
    E().Frame();
    EXPECT_EQ(off[0]->Owner()->GetComponent<UIRect>()->WorldRect().width, width);
    EXPECT_EQ(off[0]->PreferredSize(width), selected);
  }
}

TEST_F(CatalogueTest, FirstEntryShowsTabOneFromTheTopWithTheHelp) {
  StartInCatalogue();
  EXPECT_TRUE(Shown(Main().Owner()));
  EXPECT_EQ(Main().iType, 1);
  EXPECT_EQ(TabLooks(), "dAdd");
  EXPECT_TRUE(Shown(Main().objHelp));
  EXPECT_FALSE(Shown(Main().objQuit));
  EXPECT_FALSE(Shown(Main().objNoClick));
  EXPECT_TRUE(Shown(ListRect(0).Owner()));
  EXPECT_FALSE(Shown(ListRect(1).Owner()));
  // Display order by sort order; VT7 and VC7 share 30 and keep the order of their first rows
  // in the size table (a key-sorted map would put VC7 first).
  EXPECT_EQ(Codes(), (std::vector<std::string>{"V9", "V8", "VT7", "VC7", "V5"}));
  EXPECT_EQ(ShownCards(0), 5);
  for (size_t k = 0; k < Cards(0).size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Cards(0)[k]->Owner()->ActiveSelf(), k < 5);
  }
  EXPECT_EQ(Cards(0)[2]->textModel->GetText(), "VT7 Arcline");
  EXPECT_EQ(Cards(0)[2]->textNameDetail->GetText(), "4K Mini LED - 144 Hz - swivel pedestal stand");
  EXPECT_EQ(Cards(0)[2]->textNameSize->GetText(), "50/55/65/75");
  EXPECT_EQ(Cards(0)[2]->rawPicture->texture, csData::GetThumnail("VT7"));
  EXPECT_TRUE(Cards(0)[2]->rawPicture->texture);
  EXPECT_EQ(Cards(0)[0]->textNameSize->GetText(), "65/75/85");  // V9 without its 98-inch row
}

TEST_F(CatalogueTest, EveryTabListsItsLineInDisplayOrder) {
  StartInCatalogue();
  struct Case {
    int tab;
    std::vector<std::string> codes;
  } cases[] = {
      {0, {"A9", "QH", "QJ", "A7", "A5"}},
      {2, {"M8", "M6", "M4"}},
      {3, {"Q7", "S5", "S3", "SP"}},
      {1, {"V9", "V8", "VT7", "VC7", "V5"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.tab);
    Main().ButtonTap(c.tab);
    FinishSlide();
    EXPECT_EQ(Codes(), c.codes);
    EXPECT_EQ(ShownCards(Main().iViewList), static_cast<int>(c.codes.size()));
    for (size_t k = 0; k < c.codes.size(); ++k)
      EXPECT_EQ(Cards(Main().iViewList)[k]->textModel->GetText(),
                csData::instance->dicContent.Find(c.codes[k])->sName);
  }
}

TEST(CardSizeText, JoinsTheSizesInTheirOrder) {
  struct Case {
    std::vector<int> sizes;
    const char* text;
  } cases[] = {{{75, 65, 55}, "75/65/55"},
               {{55}, "55"},
               {{43, 50, 55, 65, 75, 85}, "43/50/55/65/75/85"},
               {{}, ""}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    Common::ContentInfo info;
    info.listSize = std::make_shared<std::vector<Common::ContentInfoSize>>();
    for (int s : c.sizes)
      info.listSize->push_back(Common::ContentInfoSize{s, {}, {}, {}, {}, {}});
    EXPECT_EQ(csUIButtonContent::SizeText(info), c.text);
  }
}

TEST_F(CatalogueTest, AModelWithoutThumbnailShowsAnEmptyPictureAndItsTexts) {
  DataVariant data;
  data.WithoutThumbnail("V8");
  StartInCatalogue(data.Write());
  ASSERT_EQ(Codes().at(1), "V8");
  csUIButtonContent& card = *Cards(0)[1];
  EXPECT_EQ(card.rawPicture->texture, nullptr);
  EXPECT_EQ(card.textModel->GetText(), "V8 Prism");
  EXPECT_EQ(card.textNameSize->GetText(), "55/65/75/85");
  // The card before it still shows its own picture: a refill writes every card it shows.
  EXPECT_TRUE(Cards(0)[0]->rawPicture->texture);
}

TEST_F(CatalogueTest, AnEmptyProductLineHidesEveryCard) {
  DataVariant data;
  data.WithoutLine(3);  // no MOROVA rows: tab 2 has no models
  StartInCatalogue(data.Write());
  Main().ButtonTap(2);
  FinishSlide();
  EXPECT_EQ(Main().iType, 2);
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(ShownCards(Main().iViewList), 0);
  EXPECT_TRUE(Shown(ListRect(Main().iViewList).Owner()));
  EXPECT_EQ(TabLooks(), "ddAd");
}

TEST_F(CatalogueTest, TheSelectedTabDoesNothing) {
  StartInCatalogue();
  Cards(0)[0]->textModel->SetText("marker");  // a refill would overwrite it
  const size_t tasks = E().TaskCount();
  const Vec2 pos0 = ListRect(0).AnchoredPosition(), pos1 = ListRect(1).AnchoredPosition();
  Main().ButtonTap(1);
  EXPECT_EQ(E().TaskCount(), tasks);
  EXPECT_FALSE(Main().objNoClick->ActiveSelf());
  Frames(30);
  EXPECT_EQ(Main().iViewList, 0);
  EXPECT_EQ(Cards(0)[0]->textModel->GetText(), "marker");
  EXPECT_EQ(ListRect(0).AnchoredPosition(), pos0);
  EXPECT_EQ(ListRect(1).AnchoredPosition(), pos1);
  EXPECT_FALSE(Shown(ListRect(1).Owner()));
}

// The slide, step by step: positions after each step as fractions of the width W. Each step
// moves from where the last one left by lerp(x, target, seconds since the start).
TEST_F(CatalogueTest, SlideCourseForEachFrameTime) {
  struct Step {
    float in, out;  // x of the incoming and the outgoing container / W, after the step
    bool done;
  };
  struct Case {
    const char* name;
    double frame;
    int tab;  // from tab 1
    std::vector<Step> steps;
    float outLast;  // where the outgoing container is left, / W
  } cases[] = {
      // 0.125, 0.25 (<= 0.3: goes on), 0.375: done.
      {"eighth of a second, to the right",
       0.125,
       2,
       {{0.875f, -0.125f, false}, {0.65625f, -0.34375f, false}, {0, -0.58984375f, true}},
       -0.58984375f},
      {"eighth of a second, to the left",
       0.125,
       0,
       {{-0.875f, 0.125f, false}, {-0.65625f, 0.34375f, false}, {0, 0.58984375f, true}},
       0.58984375f},
      // 0.15, then exactly 0.3, which is not past 0.3: a third step at 0.45.
      {"0.15 s: exactly 0.3 s goes on",
       0.15,
       2,
       {{0.85f, -0.15f, false}, {0.595f, -0.405f, false}, {0, -0.67275f, true}},
       -0.67275f},
      // A first frame longer than 0.3 s: one step, the incoming list lands at once.
      {"long first frame", 0.5, 2, {{0, -0.5f, true}}, -0.5f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartInCatalogue();
    const float w = ListRect(1).rect().width;
    const float y = ListRect(1).AnchoredPosition().y;
    SetStep(c.frame);
    Frames(1);  // the frame in which the tap arrives has this duration
    Main().ButtonTap(c.tab);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0) Frames(1);
      EXPECT_NEAR(ListRect(1).AnchoredPosition().x / w, c.steps[i].in, 1e-5);
      EXPECT_NEAR(ListRect(0).AnchoredPosition().x / w, c.steps[i].out, 1e-5);
      EXPECT_EQ(ListRect(1).AnchoredPosition().y, y);
      EXPECT_EQ(ListRect(0).AnchoredPosition().y, y);
      EXPECT_EQ(Main().objNoClick->ActiveSelf(), !c.steps[i].done);
      EXPECT_EQ(Main().iViewList, c.steps[i].done ? 1 : 0);
      EXPECT_EQ(Shown(ListRect(0).Owner()), !c.steps[i].done);
      EXPECT_TRUE(Shown(ListRect(1).Owner()));
      EXPECT_EQ(TabLooks()[static_cast<size_t>(c.tab)], 'A');  // from the first step on
    }
    EXPECT_EQ(ListRect(1).AnchoredPosition().x, 0);  // exact
    Frames(5);
    EXPECT_NEAR(ListRect(0).AnchoredPosition().x / w, c.outLast, 1e-5);
    EXPECT_EQ(Main().iType, c.tab);
  }
}

TEST_F(CatalogueTest, SlidesAlternateTheContainersAndStartFromTheTop) {
  StartInCatalogue();
  ui::ScrollRect& scroll1 = *Main().listContent[1].scrollContent;
  scroll1.content->SetAnchoredPosition({0, 700});  // left scrolled by an earlier visit
  scroll1.velocity = {0, 900};
  Main().ButtonTap(3);
  EXPECT_EQ(scroll1.content->AnchoredPosition(), Vec2(0, 0));
  EXPECT_EQ(scroll1.velocity, Vec2(0, 0));
  EXPECT_GT(ListRect(1).AnchoredPosition().x, ListRect(1).rect().width * 0.9f);  // from the right
  FinishSlide();
  EXPECT_EQ(Main().iViewList, 1);
  Main().ButtonTap(0);  // back to an earlier tab: container 0 comes in from the left
  EXPECT_LT(ListRect(0).AnchoredPosition().x, 0);
  FinishSlide();
  EXPECT_EQ(Main().iViewList, 0);
  EXPECT_EQ(ListRect(0).AnchoredPosition().x, 0);
  EXPECT_FALSE(Shown(ListRect(1).Owner()));
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A9", "QH", "QJ", "A7", "A5"}));
}

TEST_F(CatalogueTest, TheNoClickOverlayHoldsOffTabClicksDuringTheSlide) {
  StartInCatalogue();
  Main().ButtonHelpClose();
  Main().ButtonTap(2);
  ASSERT_TRUE(Shown(Main().objNoClick));
  // A real tap on tab 0 while the slide runs lands on the overlay.
  Vec2 tab0 = Main().listTap[0]->Owner()->GetComponent<UIRect>()->ScreenRect().center();
  Input().FingerDown(0, tab0);
  Frames(1);
  Input().FingerUp(0);
  Frames(1);
  FinishSlide();
  EXPECT_EQ(Main().iType, 2);
  // Afterwards the same tap selects the tab.
  Input().FingerDown(0, tab0);
  Frames(1);
  Input().FingerUp(0);
  Frames(1);
  EXPECT_EQ(Main().iType, 0);
}

// --- the swipe tracker ---

class SwipeTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    StartInCatalogue();
    Main().ButtonHelpClose();
    UIRect& r = *Main().Owner()->GetComponent<UIRect>();
    ASSERT_EQ(r.CanvasScale(), 1.0f);  // canvas units are pixels in these tests
    centre_ = r.ScreenRect().center();
    bandY_ = centre_.y + r.rect().height * 0.5f - 165;
  }
  // A press at `from` that moves to `to` and is held for `held` frames in all (the press's
  // frame included), then released at `to`.
  void Swipe(Vec2 from, Vec2 to, int held = 3) {
    Input().FingerDown(0, from);
    Frames(1);
    for (int i = 1; i < held; ++i) {
      Input().FingerMove(
          0, Vec2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(held - 1)));
      Frames(1);
    }
    if (held == 1) Input().FingerMove(0, to);
    Input().FingerUp(0);
    Frames(1);
  }
  // The column gap of the card grid, in the list: a press there takes no card.
  Vec2 Start() const { return {540, 1000}; }

  Vec2 centre_;
  float bandY_ = 0;
};

TEST_F(SwipeTest, DistanceAngleAndDirectionAtTheirBounds) {
  auto withNx = [](float dx, float nx) {
    // A move of dx across with |n.x| = nx.
    return Vec2{dx, std::fabs(dx) * std::sqrt(1 / (nx * nx) - 1)};
  };
  struct Case {
    const char* name;
    Vec2 move;
    int expectedTab;  // from tab 1
  } cases[] = {
      {"left 151: next tab", {-151, 0}, 2},
      {"right 151: previous tab", {151, 0}, 0},
      {"exactly 150 is no swipe", {-150, 0}, 1},
      {"just past 150", {-150.5f, 0}, 2},
      {"a tap", {3, -2}, 1},
      {"|n.x| just over 0.9", withNx(-300, 0.9005f), 2},
      {"|n.x| just under 0.9", withNx(-300, 0.8995f), 1},
      {"right, |n.x| just over 0.9, downwards",
       {withNx(300, 0.9005f).x, -withNx(300, 0.9005f).y},
       0},
      {"vertical", {0, -400}, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Main().iType = 1;
    Main().ShowTap();
    Swipe(Start(), Start() + c.move);
    EXPECT_EQ(Main().iType, c.expectedTab);
    EXPECT_EQ(Manager().iIndex, 1);  // no card was clicked
    FinishSlide();
  }
}

TEST_F(SwipeTest, ReleaseTimeAtItsBound) {
  SetStep(1.0 / 64);  // exact in binary: 32 held frames are exactly 0.5 s
  struct Case {
    int held;
    int expectedTab;
  } cases[] = {{31, 2}, {32, 1}, {33, 1}, {2, 2}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.held);
    Main().iType = 1;
    Swipe(Start(), Start() + Vec2{-400, 0}, c.held);
    EXPECT_NEAR(Main().csUIMainMove->fTime, c.held / 64.0, 1e-6);
    EXPECT_EQ(Main().iType, c.expectedTab);
    FinishSlide();
  }
}

TEST_F(SwipeTest, TopBandAtItsBound) {
  // A nearly horizontal swipe up and to the left whose release lies on the band's edge.
  struct Case {
    const char* name;
    float releaseBelowBand;  // units below the band's lower edge
    int expectedTab;
  } cases[] = {{"on the edge: in the band", 0, 1},
               {"half a unit below", 0.5f, 2},
               {"well inside the band", -60, 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Main().iType = 1;
    Vec2 to{240, bandY_ - c.releaseBelowBand};
    Vec2 from{840, to.y - 280};
    Swipe(from, to);
    EXPECT_EQ(Main().iType, c.expectedTab);
    FinishSlide();
  }
  // A press inside the band records no start: the next release is measured from the start of
  // the last press in the list area.
  Main().iType = 1;
  Swipe({540, 1000}, {540, 1001});  // records (540, 1000) as the start; no swipe
  EXPECT_EQ(Main().iType, 1);
  Swipe({900, bandY_ + 20}, {370, 1000});  // from the band; 170 left of the recorded start
  EXPECT_EQ(Main().iType, 2);
  FinishSlide();
}

TEST_F(SwipeTest, NothingAtTheEndsOrDuringASlide) {
  struct Case {
    const char* name;
    int tab;
    float dx;
    int expectedTab;
  } cases[] = {{"left on the last tab", 3, -400, 3},
               {"right on the first tab", 0, 400, 0},
               {"left on tab 2", 2, -400, 3},
               {"right on tab 1", 1, 400, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Main().iType = c.tab;
    Main().ShowTap();
    const size_t tasks = E().TaskCount();
    Swipe(Start(), Start() + Vec2{c.dx, 0});
    EXPECT_EQ(Main().iType, c.expectedTab);
    if (c.tab == c.expectedTab) {
      EXPECT_EQ(E().TaskCount(), tasks);
    }
    FinishSlide();
  }
  // During a slide: a swipe whose release comes 3 frames into the slide is refused.
  Main().ButtonTap(2);
  ASSERT_TRUE(Main().objNoClick->ActiveSelf());
  Swipe(Start(), Start() + Vec2{-400, 0});
  EXPECT_TRUE(Main().objNoClick->ActiveSelf());
  FinishSlide();
  EXPECT_EQ(Main().iType, 2);
}

// --- leaving and coming back ---

TEST_F(CatalogueTest, ACardMakesItsModelTheChoiceAndOpensThePreview) {
  StartInCatalogue();
  Main().ButtonHelpClose();
  User().isMain = false;
  User().iChoiceSize = 2;
  csUIButtonContent& card = *Cards(0)[2];  // VT7
  Vec2 at = card.Owner()->GetComponent<UIRect>()->ScreenRect().center();
  Input().FingerDown(0, at);
  Frames(1);
  Input().FingerUp(0);
  Frames(1);
  EXPECT_EQ(User().sChoiceModel, "VT7");
  EXPECT_TRUE(User().isMain);
  EXPECT_EQ(Manager().iIndex, 3);
  EXPECT_FALSE(Main().Owner()->ActiveSelf());
}

TEST_F(CatalogueTest, BackKeyOrder) {
  struct Case {
    bool isReturn;
    int screenAfterThird;
    bool quitAfterThird;
  } cases[] = {{false, 1, true}, {true, 4, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.isReturn);
    StartInCatalogue();
    User().isReturn = false;
    Main().ButtonBack();  // the quit dialog over the help overlay
    User().isReturn = c.isReturn;
    ASSERT_TRUE(Shown(Main().objQuit));
    ASSERT_TRUE(Shown(Main().objHelp));
    Input().PressBack();
    Frames(1);
    EXPECT_FALSE(Shown(Main().objQuit));
    EXPECT_TRUE(Shown(Main().objHelp));
    Input().PressBack();
    Frames(1);
    EXPECT_FALSE(Shown(Main().objHelp));
    EXPECT_FALSE(Main().isFirst);
    EXPECT_EQ(Manager().iIndex, 1);
    Input().PressBack();
    Frames(1);
    EXPECT_EQ(Manager().iIndex, c.screenAfterThird);
    EXPECT_EQ(Main().Owner()->ActiveSelf(), c.screenAfterThird == 1);
    EXPECT_EQ(Main().objQuit->ActiveSelf(), c.quitAfterThird);
  }
}

TEST_F(CatalogueTest, BackWithReturnGoesToArAndAModelStillOpensThePreview) {
  StartInCatalogue();
  User().isReturn = true;
  Main().ButtonBack();
  EXPECT_EQ(Manager().iIndex, 4);
  EXPECT_FALSE(Main().objQuit->ActiveSelf());
  EXPECT_FALSE(Main().Owner()->ActiveSelf());
  Frames(2);
  // Changing the model from the AR screen: the catalogue again, and a card opens the preview.
  Manager().MenuChoice(1);
  Frames(2);
  ASSERT_TRUE(Shown(Main().Owner()));
  Main().ButtonContent(0);
  EXPECT_EQ(Manager().iIndex, 3);
  EXPECT_EQ(User().sChoiceModel, "V9");
  EXPECT_TRUE(User().isMain);
}

TEST_F(CatalogueTest, QuitDialogButtons) {
  StartInCatalogue();
  RecordingApplication app;
  E().SetService<IApplication>(&app);
  Main().ButtonBack();
  EXPECT_TRUE(Shown(Main().objQuit));
  Main().ButtonQuitClose();
  EXPECT_FALSE(Shown(Main().objQuit));
  Main().ButtonBack();
  Main().ButtonQuitOk();
  EXPECT_EQ(app.quits, 1);
}

TEST_F(CatalogueTest, QuitOkEndsTheRun) {
  StartInCatalogue();
  Main().ButtonBack();
  Main().ButtonQuitOk();
  EXPECT_TRUE(E().QuitRequested());
}

TEST_F(CatalogueTest, EveryEntryShowsTheLastTabFromTheTopAndWritesFirst) {
  StartInCatalogue();
  ISettingsStore& settings = session_->Settings();
  EXPECT_EQ(settings.GetInt("FIRST", 0), 1);
  Main().ButtonTap(3);
  FinishSlide();
  const int view = Main().iViewList;
  Main().listContent[static_cast<size_t>(view)].scrollContent->content->SetAnchoredPosition(
      {0, 640});
  Main().ButtonBack();  // quit dialog left open
  settings.SetInt("FIRST", 7);
  Main().ButtonSetting();
  EXPECT_EQ(Manager().iIndex, 2);
  EXPECT_FALSE(Main().Owner()->ActiveSelf());
  Frames(2);
  Setting().ButtonBack();
  EXPECT_EQ(Manager().iIndex, 1);
  EXPECT_EQ(settings.GetInt("FIRST", 0), 1);  // written on every entry
  EXPECT_EQ(Main().iType, 3);
  EXPECT_EQ(Main().iViewList, view);
  EXPECT_EQ(TabLooks(), "dddA");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"Q7", "S5", "S3", "SP"}));
  EXPECT_EQ(
      Main().listContent[static_cast<size_t>(view)].scrollContent->content->AnchoredPosition(),
      Vec2(0, 0));
  EXPECT_FALSE(Shown(Main().objQuit));
  EXPECT_FALSE(Shown(Main().objNoClick));
}

TEST_F(CatalogueTest, HelpUntilClosedOnceInARun) {
  StartInCatalogue();
  EXPECT_TRUE(Shown(Main().objHelp));
  Main().ButtonSetting();
  Setting().ButtonBack();
  EXPECT_TRUE(Shown(Main().objHelp));  // not closed yet
  Main().ButtonHelpClose();
  EXPECT_FALSE(Shown(Main().objHelp));
  Main().ButtonSetting();
  Setting().ButtonBack();
  EXPECT_FALSE(Shown(Main().objHelp));
  // A restart shows it again.
  StartInCatalogue();
  EXPECT_TRUE(Main().isFirst);
  EXPECT_TRUE(Shown(Main().objHelp));
}

TEST_F(CatalogueTest, ASlideCutShortByLeavingIsSettledByTheNextEntry) {
  StartInCatalogue();
  Main().ButtonTap(2);
  Frames(3);
  ASSERT_TRUE(Shown(ListRect(1).Owner()));
  Main().ButtonSetting();  // hides the screen: the slide stops where it is
  Frames(30);
  EXPECT_EQ(Main().iViewList, 0);
  EXPECT_TRUE(Main().objNoClick->ActiveSelf());
  const float stoppedAt = ListRect(1).AnchoredPosition().x;
  EXPECT_GT(stoppedAt, 0);
  Setting().ButtonBack();
  EXPECT_FALSE(Shown(Main().objNoClick));
  EXPECT_TRUE(Shown(ListRect(0).Owner()));
  EXPECT_FALSE(Shown(ListRect(1).Owner()));
  EXPECT_EQ(ListRect(0).AnchoredPosition().x, 0);
  EXPECT_EQ(TabLooks(), "ddAd");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"M8", "M6", "M4"}));
  EXPECT_EQ(ShownCards(0), 3);
  // Browsing on from there slides normally.
  Main().ButtonTap(3);
  FinishSlide();
  EXPECT_EQ(Main().iViewList, 1);
  EXPECT_EQ(ListRect(1).AnchoredPosition().x, 0);
}

TEST_F(CatalogueTest, BrowsingCreatesAndDestroysNoObjects) {
  StartInCatalogue();
  const size_t created = E().ObjectsCreated(), destroyed = E().ObjectsDestroyed();
  for (int tab : {0, 2, 3, 1, 3, 0}) {
    Main().ButtonTap(tab);
    FinishSlide();
  }
  Main().ButtonSetting();
  Setting().ButtonBack();
  EXPECT_EQ(E().ObjectsCreated(), created);
  EXPECT_EQ(E().ObjectsDestroyed(), destroyed);
}

}  // namespace
}  // namespace tvar::test
