#pragma once
// The settings screen (screen 2): the interface language, chosen among the catalogue asset's
// languages with one choice button each; the version line in the chosen language; two
// buttons that open the app's web page in the browser; back to the catalogue.
//
// Init (once, at start-up, after the data hub has loaded the catalogue asset) makes the
// language buttons from preButton under trList, 112 units apart and the first 150 units below
// trList's anchor, and sizes the panel behind them (rectBack) and moves the options block
// below them (rectOption) to fit their number. The language list is fixed for the run.
//
// The device back key does nothing here (the other screens answer it).

#include <string>
#include <vector>

#include "catalogue/csUIButtonChoice.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class csUISetting : public tvar::Reflected<csUISetting> {
 public:
  static void Describe(tvar::TypeTable<csUISetting>& t);

  // Scene data:
  tvar::TemplateRef preButton;
  tvar::Ref<tvar::SceneObject> trList;
  // Made by Init: button i stands for language index i.
  std::vector<tvar::Ref<csUIButtonChoice>> listButton;
  tvar::Ref<tvar::ui::UIRect> rectBack;
  tvar::Ref<tvar::ui::UIRect> rectOption;
  tvar::Ref<tvar::ui::Text> textVersion;
  // The app's web page, opened by both web page buttons. Configuration: scene data gives the
  // address, --web-url replaces it. The placeholder lies in a reserved domain.
  std::string sWebUrl = "https://web.invalid/";

  // The version shown after text id 53.
  static constexpr const char* kVersion = "1.01";
  // Layout of the language list, in canvas units.
  static constexpr float kButtonStep = 112;
  static constexpr float kFirstButtonY = -150;

  void Init();
  // Shows the screen, marks the button of the current language and writes the version line
  // "{text 53} 1.01" from the language table as stored (no substitutions).
  void Active();
  // Language button iIndex clicked: nothing for the current language; otherwise the language
  // becomes iIndex, the screen refreshes, every localised text of the interface reads its
  // text again (csUIManager::SetLangauge) and the index is stored under "Language".
  void SetLanguage(int iIndex);
  // Both open sWebUrl through the platform.
  void ButtonRoule();
  void ButtonPersonal();
  // Hides the screen; screen 1.
  void ButtonBack();

 private:
  void OpenWebPage();
};
