#include "catalogue/csUIMain.h"

#include "platform/Settings.h"

void csUIMain::Describe(tvar::TypeTable<csUIMain>& t) { t.Name("csUIMain").Op("Init", &csUIMain::Init).Op("Active", &csUIMain::Active); }

void csUIMain::Init() { Owner()->SetActive(false); }

void csUIMain::Active() {
  Owner()->SetActive(true);
  // The title reads this on later starts to learn that the catalogue was reached before.
  if (auto* settings = GetEngine()->Service<tvar::ISettingsStore>()) settings->SetInt("FIRST", 1);
}
