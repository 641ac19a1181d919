#include "catalogue/csUISetting.h"

void csUISetting::Describe(tvar::TypeTable<csUISetting>& t) { t.Name("csUISetting").Op("Init", &csUISetting::Init).Op("Active", &csUISetting::Active); }

void csUISetting::Init() { Owner()->SetActive(false); }

void csUISetting::Active() { Owner()->SetActive(true); }
