/*
 * Drives the title screen by switching scene objects on and off. Active starts a coroutine that
 * picks the layout from the FIRST setting; the button handlers then turn the page or leave for the
 * menu. Both ways out go through CheckPermission, which only looks when called from ButtonInToMain
 * and asks when called from ButtonPermission. The chosen language is held in csData's shared
 * userSetting and also written to the settings store.
 */
#include "flow/csUITitle.h"

#include <string>

#include "data/csData.h"
#include "flow/csUIManager.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/Settings.h"

void csUITitle::Describe(tvar::TypeTable<csUITitle>& t) {
  t.Name("csUITitle")
      .Field("listTitle", &csUITitle::listTitle)
      .Field("dropdownLanguage", &csUITitle::dropdownLanguage)
      .Field("rectLogo", &csUITitle::rectLogo)
      .Field("listLogoPosY", &csUITitle::listLogoPosY)
      .Field("objPermission", &csUITitle::objPermission)
      .Field("objLangauge", &csUITitle::objLangauge)
      .Field("objButton", &csUITitle::objButton)
      .Op("Init", &csUITitle::Init)
      .Op("Active", &csUITitle::Active)
      .Op("SetLanguage", &csUITitle::SetLanguage)
      .Op("ButtonNextPage", &csUITitle::ButtonNextPage)
      .Op("ButtonInToMain", &csUITitle::ButtonInToMain)
      .Op("ButtonPermission", &csUITitle::ButtonPermission)
      .Op("ButtonPermissionClose", &csUITitle::ButtonPermissionClose);
}

void csUITitle::Init() { Owner()->SetActive(false); }

void csUITitle::Active() {
  Owner()->SetActive(true);
  StartTask(Active_Co());
}

tvar::FrameTask csUITitle::Active_Co() {
  listTitle.at(0)->SetActive(true);
  listTitle.at(1)->SetActive(false);
  auto* settings = GetEngine()->Service<tvar::ISettingsStore>();
  // With no settings store, or no stored FIRST, this is 0 and the language choice is shown. This
  // class only reads the key.
  const int first = settings ? settings->GetInt("FIRST", 0) : 0;
  if (first != 0) {
    objLangauge->SetActive(false);
    objButton->SetActive(false);
    rectLogo->SetAnchoredPosition(
        {rectLogo->AnchoredPosition().x, static_cast<float>(listLogoPosY.at(1))});
    // The logo and the hidden controls are set before this wait, so they hold for the whole time
    // the first page is visible.
    co_await tvar::WaitSeconds(2);
    listTitle.at(0)->SetActive(false);
    listTitle.at(1)->SetActive(true);
  } else {
    objLangauge->SetActive(true);
    objButton->SetActive(true);
    SetDropdown();
    rectLogo->SetAnchoredPosition(
        {rectLogo->AnchoredPosition().x, static_cast<float>(listLogoPosY.at(0))});
  }
}

void csUITitle::SetDropdown() {
  const auto* languages = csData::GetLanguageData();
  const int current = csData::instance->userSetting.iLanguage;
  dropdownLanguage->ClearOptions();
  std::vector<std::string> names;
  if (languages)
    for (auto& l : *languages) names.push_back(l.sName);
  dropdownLanguage->AddOptions(names);
  // SetDropdown runs again after each language change, so the old listener must go first;
  // otherwise one choice would call SetLanguage several times.
  dropdownLanguage->onValueChanged.RemoveAllListeners();
  // Selecting without a notification keeps this refill from being taken for a choice by the user.
  dropdownLanguage->SetValueWithoutNotify(current);
  tvar::Ref<csUITitle> self = this;
  dropdownLanguage->onValueChanged.AddListener([self](int index) {
    if (self) self->SetLanguage(index);
  });
  // The index comes from the user setting, so it is checked against the table: with two languages,
  // an index of 2 leaves the caption as it is.
  if (languages && current >= 0 && current < static_cast<int>(languages->size()) &&
      dropdownLanguage->captionText)
    dropdownLanguage->captionText->SetText((*languages)[static_cast<size_t>(current)].sName);
}

void csUITitle::SetLanguage(int iIndex) {
  auto& user = csData::instance->userSetting;
  if (iIndex == user.iLanguage) return;
  // Must precede SetDropdown, which reads iLanguage back for the selection and the caption.
  user.iLanguage = iIndex;
  SetDropdown();
  csUIManager::instance->SetLangauge();
  if (auto* settings = GetEngine()->Service<tvar::ISettingsStore>())
    settings->SetInt("Language", user.iLanguage);
}

void csUITitle::ButtonNextPage() {
  listTitle.at(0)->SetActive(false);
  listTitle.at(1)->SetActive(true);
}

void csUITitle::ButtonInToMain() {
  // Both other results, 0 and 2, open the permission panel.
  if (CheckPermission(false) == 1) {
    Owner()->SetActive(false);
    csUIManager::instance->MenuChoice(1);
  } else {
    objPermission->SetActive(true);
  }
}

void csUITitle::ButtonPermission() {
  // A refusal is only logged and leaves the panel open, so the user can try again or close it.
  switch (CheckPermission(true)) {
    case 1:
      Owner()->SetActive(false);
      csUIManager::instance->MenuChoice(1);
      break;
    case 0: tvar::Log::Info("PermissionDeine"); break;
    case 2: tvar::Log::Info("PermissionDontAsk"); break;
  }
}

void csUITitle::ButtonPermissionClose() { objPermission->SetActive(false); }

int csUITitle::CheckPermission(bool isRequest) {
  static const std::vector<std::string> kNames = {"android.permission.WRITE_EXTERNAL_STORAGE",
                                                  "android.permission.CAMERA"};
  int states[2] = {-1, -1};
  // A platform without runtime permissions holds both.
  auto* permissions = GetEngine()->Service<tvar::IPermissions>();
  if (!permissions) return 1;
  std::vector<int> answer = isRequest ? permissions->Request(kNames) : permissions->Check(kNames);
  for (size_t i = 0; i < 2 && i < answer.size(); ++i) states[i] = answer[i];
  bool refused = false, askable = false;
  // One 2 outweighs a 0: states {1, 1} give 1, {1, 0} give 0 and {0, 2} give 2.
  for (int s : states) {
    if (s == 0 || s == 2) refused = true;
    if (s == 2) askable = true;
  }
  if (!refused) return 1;
  return askable ? 2 : 0;
}
