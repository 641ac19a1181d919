// The settings screen on the real interface: the language buttons and the blocks around them
// for one to three languages, the language change and what it reaches, the version line, the
// web page buttons and the way back.

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/catalogue/CatalogueFixture.h"

namespace tvar::test {
namespace {

using ui::UIRect;

// Drives the settings screen from the catalogue's own button and reads each language button's
// state back as one letter, so a test can compare the whole row with a short string.
class SettingsTest : public CatalogueTest {
 protected:
  // Needs the catalogue to be entered already, because the way in is its settings button. A failed
  // ASSERT leaves only this helper; the calling test carries on.
  void OpenSettings() {
    Main().ButtonSetting();
    E().Frame();
    ASSERT_EQ(Manager().iIndex, 2);
  }
  // Also finds texts on screens that are hidden at the moment, which the language test depends on.
  ui::Text& LocalText(const std::string& path) {
    SceneObject* o = E().FindObject(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->GetComponent<ui::Text>();
  }
  // 'A' chosen (disabled, chosen sprite, check shown), 'd' not chosen, '?' anything else.
  std::string ChoiceLooks() {
    std::string s;
    for (auto& b : Setting().listButton) {
      // All three signs must agree: a button that is disabled but still has the unchosen sprite
      // matches neither test and gives '?', so a half-updated button fails the comparison.
      bool chosen = !b->buttonThis->Enabled() && b->imageBack->sprite == b->listBack.at(1) &&
                    b->imageCheck->Enabled();
      bool free = b->buttonThis->Enabled() && b->imageBack->sprite == b->listBack.at(0) &&
                  !b->imageCheck->Enabled();
      s += chosen ? 'A' : (free ? 'd' : '?');
    }
    return s;
  }
};

TEST_F(SettingsTest, LayoutFollowsTheNumberOfLanguages) {
  // Each further language moves things by 112 units. For three languages the last button is at
  // -150 - 2 * 112 = -374, the panel is 220 + 224 = 444 high and the options block sits at -345 -
  // 224 = -569. The panel's width stays 650.
  struct Case {
    int languages;
    std::vector<float> buttonY;
    Vec2 panel;
    float optionsY;
    std::vector<std::string> labels;
  } cases[] = {
      {1, {-150}, {650, 220}, -345, {"English"}},
      {2, {-150, -262}, {650, 332}, -457, {"English", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"}},
      {3,
       {-150, -262, -374},
       {650, 444},
       -569,
       {"English", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "Third"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.languages);
    DataVariant data;
    data.Languages(c.languages);
    // Every case starts the app anew on its own data, since the buttons are made from the language
    // table at start-up.
    Start(data.Write());
    ASSERT_EQ(csData::GetLanguageData()->size(), static_cast<size_t>(c.languages));
    ASSERT_EQ(Setting().listButton.size(), c.buttonY.size());
    for (size_t i = 0; i < c.buttonY.size(); ++i) {
      SCOPED_TRACE(i);
      SceneObject* b = Setting().listButton[i]->Owner();
      EXPECT_EQ(b->Parent(), Setting().trList.Get());
      EXPECT_TRUE(b->ActiveSelf());
      EXPECT_EQ(b->GetComponent<UIRect>()->AnchoredPosition(), Vec2(0, c.buttonY[i]));
      EXPECT_EQ(Setting().listButton[i]->textInner->GetText(), c.labels[i]);
    }
    EXPECT_EQ(Setting().rectBack->rect().width, c.panel.x);
    EXPECT_EQ(Setting().rectBack->rect().height, c.panel.y);
    EXPECT_EQ(Setting().rectOption->AnchoredPosition(), Vec2(0, c.optionsY));
    // The screen has not been opened yet, so the layout above was complete before its first
    // showing.
    EXPECT_FALSE(Setting().Owner()->ActiveSelf());
  }
}

TEST_F(SettingsTest, ActiveMarksTheLanguageAndWritesTheVersionLine) {
  {
    // Stored before the app starts, in a scope of its own, so this store is gone by the time the
    // session uses the same path.
    FileSettingsStore pre(SettingsPath());
    pre.SetInt("Language", 1);
  }
  StartInCatalogue();
  OpenSettings();
  EXPECT_TRUE(Shown(Setting().Owner()));
  EXPECT_EQ(ChoiceLooks(), "dA");
  // Text id 53 as the table stores it, then the version.
  EXPECT_EQ(Setting().textVersion->GetText(), "\xEB\xB2\x84\xEC\xA0\x84 1.01");
}

TEST_F(SettingsTest, ALanguageChangeReachesShownAndHiddenTextsAndIsStored) {
  StartInCatalogue();
  OpenSettings();
  EXPECT_EQ(Setting().textVersion->GetText(), "Version 1.01");
  ui::Text& title = LocalText("UI/Portrait/Setting/Header/Title");   // shown, id 48
  ui::Text& catalogue = LocalText("UI/Portrait/Main/Header/Title");  // hidden, id 13
  ui::Text& quit = LocalText("UI/Portrait/Main/Quit/Panel/Title");   // hidden twice, id 25
  EXPECT_EQ(title.GetText(), "Settings");
  EXPECT_EQ(catalogue.GetText(), "TV Catalogue");

  // A real click on the second language button.
  Vec2 at = Setting().listButton[1]->Owner()->GetComponent<UIRect>()->ScreenRect().center();
  Input().FingerDown(0, at);
  Frames(1);
  Input().FingerUp(0);
  Frames(1);
  EXPECT_EQ(User().iLanguage, 1);
  // The default of -1 tells a missing key apart from either language number.
  EXPECT_EQ(session_->Settings().GetInt("Language", -1), 1);
  EXPECT_EQ(ChoiceLooks(), "dA");
  EXPECT_EQ(Setting().textVersion->GetText(), "\xEB\xB2\x84\xEC\xA0\x84 1.01");
  EXPECT_EQ(title.GetText(), "\xEC\x84\xA4\xEC\xA0\x95");  // at once, in the same click
  // The catalogue's title is read only once its screen is back, so the test accepts an update made
  // at the change or on showing.
  Setting().ButtonBack();
  EXPECT_EQ(catalogue.GetText(), "TV \xEC\xB9\xB4\xED\x83\x88\xEB\xA1\x9C\xEA\xB7\xB8");
  Main().ButtonBack();
  EXPECT_EQ(quit.GetText(), "\xEC\x95\xB1 \xEC\xA2\x85\xEB\xA3\x8C");
  // Product-line names are not localised.
  EXPECT_EQ(Main().listTap[0]->objDeActive->GetComponentInChildren<ui::Text>()->GetText(),
            "Aurelin OLED");
}

TEST_F(SettingsTest, TheChosenLanguageDoesNothing) {
  StartInCatalogue();
  OpenSettings();
  ui::Text& title = LocalText("UI/Portrait/Setting/Header/Title");
  title.SetText("marker");  // a broadcast would rewrite it
  Setting().SetLanguage(0);
  EXPECT_EQ(title.GetText(), "marker");
  // Neither the start nor choosing the current language writes the key; only a real change stores
  // it.
  EXPECT_FALSE(session_->Settings().HasKey("Language"));
  // Its button takes no clicks anyway.
  EXPECT_FALSE(Setting().listButton[0]->buttonThis->Click());
  EXPECT_EQ(title.GetText(), "marker");
}

TEST_F(SettingsTest, BothWebButtonsOpenTheConfiguredPage) {
  struct Case {
    std::string override;
    std::string expected;
  } cases[] = {{"", "https://example.com/tvar"},
               {"https://tvar.example.org/help", "https://tvar.example.org/help"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Start("", c.override);
    // The engine is handed the address of this local, which dies at the end of each pass, while
    // the session is a fixture member and would outlive it.
    RecordingApplication app;
    E().SetService<IApplication>(&app);
    // Start leaves the app before the catalogue, so it has to be entered here for OpenSettings to
    // work.
    Manager().csUITitle->ButtonInToMain();
    OpenSettings();
    EXPECT_EQ(Setting().sWebUrl, c.expected);
    // Through the buttons bound in the scene.
    for (const char* path : {"UI/Portrait/Setting/Body/Languages/Options/Web/Terms",
                             "UI/Portrait/Setting/Body/Languages/Options/Web/Privacy"})
      EXPECT_TRUE(E().FindObject(path)->GetComponent<ui::Button>()->Click()) << path;
    EXPECT_EQ(app.urls, (std::vector<std::string>{c.expected, c.expected}));
    EXPECT_TRUE(Shown(Setting().Owner()));  // the screen stays
    session_.reset();                       // before `app` goes
  }
}

TEST_F(SettingsTest, BackReturnsToTheCatalogueWithItsTabAndList) {
  StartInCatalogue();
  // Tab 0 is not the tab of a first entry, which is 1, so a return that fell back to the default
  // would show.
  Main().ButtonTap(0);
  FinishSlide();
  OpenSettings();
  EXPECT_FALSE(Main().Owner()->ActiveSelf());
  Setting().ButtonBack();
  EXPECT_FALSE(Setting().Owner()->ActiveSelf());
  EXPECT_EQ(Manager().iIndex, 1);
  EXPECT_EQ(Main().iType, 0);
  EXPECT_EQ(TabLooks(), "Addd");
  EXPECT_EQ(Codes(), (std::vector<std::string>{"A9", "QH", "QJ", "A7", "A5"}));
  // The slide to tab 0 swapped the two list containers, so the cards are counted in the current
  // one and not in container 0.
  EXPECT_EQ(ShownCards(Main().iViewList), 5);
}

}  // namespace
}  // namespace tvar::test
