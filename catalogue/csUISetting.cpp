/*
 * Makes the language buttons and keeps the marked button, the version line and the interface texts
 * in step with the language index in the user settings. Init must run before Active, which marks
 * the buttons made there. SetLanguage changes the index and runs Active again as its refresh.
 */
#include "catalogue/csUISetting.h"

#include <string>

#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Settings.h"

void csUISetting::Describe(tvar::TypeTable<csUISetting>& t) {
  t.Name("csUISetting")
      .Field("preButton", &csUISetting::preButton)
      .Field("trList", &csUISetting::trList)
      .Field("rectBack", &csUISetting::rectBack)
      .Field("rectOption", &csUISetting::rectOption)
      .Field("textVersion", &csUISetting::textVersion)
      .Field("sWebUrl", &csUISetting::sWebUrl)
      .Op("Init", &csUISetting::Init)
      .Op("Active", &csUISetting::Active)
      .Op("SetLanguage", &csUISetting::SetLanguage)
      .Op("ButtonRoule", &csUISetting::ButtonRoule)
      .Op("ButtonPersonal", &csUISetting::ButtonPersonal)
      .Op("ButtonBack", &csUISetting::ButtonBack);
}

void csUISetting::Init() {
  const std::vector<Common::LanguageInfo>* languages = csData::GetLanguageData();
  // Without language data the count is 0 and no buttons are made.
  const int n = languages ? static_cast<int>(languages->size()) : 0;
  tvar::Engine& engine = *GetEngine();
  tvar::Ref<csUISetting> self = this;
  for (int i = 0; i < n; ++i) {
    tvar::SceneObject* obj =
        engine.Instantiate(*preButton.get(), tvar::Vec3{}, tvar::Quat::Identity(), trList.Get());
    obj->SetActive(true);
    // Button 0 sits at y = -150 and button 2 at -224 - 150 = -374.
    obj->GetComponent<tvar::ui::UIRect>()->SetAnchoredPosition(
        {0, -kButtonStep * static_cast<float>(i) + kFirstButtonY});
    auto* button = obj->GetComponent<csUIButtonChoice>();
    button->Init((*languages)[static_cast<size_t>(i)].sName);
    obj->GetComponent<tvar::ui::Button>()->onClick.AddListener([self, i] {
      if (self) self->SetLanguage(i);
    });
    listButton.emplace_back(button);
  }
  // Counts the gaps between buttons, not the buttons. Three languages give 2 gaps: the panel is
  // 224 + 220 = 444 high and the options block sits at y = -224 - 345 = -569.
  const float rows = static_cast<float>(n - 1);
  rectBack->SetSizeDelta({650, kButtonStep * rows + 220});
  rectOption->SetAnchoredPosition({0, -kButtonStep * rows - 345});
  Owner()->SetActive(false);
}

void csUISetting::Active() {
  Owner()->SetActive(true);
  const int language = csData::instance ? csData::instance->userSetting.iLanguage : 0;
  for (auto& button : listButton)
    button->DeActive();
  // An index without a button leaves every button unselected.
  if (language >= 0 && static_cast<size_t>(language) < listButton.size())
    listButton[static_cast<size_t>(language)]->Active();

  // Text id 53 in the current language, as the table stores it.
  constexpr size_t kVersionText = 53;
  // Stays empty when the text cannot be found; the version line is then a space and the number.
  std::string label;
  if (csData::instance) {
    const auto& rows = csData::instance->listLangauge;
    // The table is indexed by text id first, then by language, and both are checked because rows
    // may differ in length.
    if (kVersionText < rows.size() && language >= 0 &&
        static_cast<size_t>(language) < rows[kVersionText].size())
      label = rows[kVersionText][static_cast<size_t>(language)];
    else
      tvar::Log::Warning("csUISetting: the language table has no text id 53 for language " +
                         std::to_string(language));
  }
  textVersion->SetText(label + " " + kVersion);
}

void csUISetting::SetLanguage(int iIndex) {
  Common::UserInfo& user = csData::instance->userSetting;
  if (iIndex == user.iLanguage) return;
  // Must change before Active, which reads the index again to choose the button and the version
  // text.
  user.iLanguage = iIndex;
  Active();
  csUIManager::instance->SetLangauge();
  // Without a settings store the language still changes, but the choice is not stored.
  if (auto* settings = GetEngine()->Service<tvar::ISettingsStore>())
    settings->SetInt("Language", user.iLanguage);
}

void csUISetting::OpenWebPage() {
  if (auto* application = GetEngine()->Service<tvar::IApplication>()) application->OpenURL(sWebUrl);
}

void csUISetting::ButtonRoule() {
  OpenWebPage();
}

void csUISetting::ButtonPersonal() {
  OpenWebPage();
}

void csUISetting::ButtonBack() {
  Owner()->SetActive(false);
  csUIManager::instance->MenuChoice(1);
}
