#include "catalogue/csUIMain.h"

void csUIMain::Describe(tvar::TypeTable<csUIMain>& t) { t.Name("csUIMain").Op("Init", &csUIMain::Init).Op("Active", &csUIMain::Active); }

void csUIMain::Init() { Owner()->SetActive(false); }

void csUIMain::Active() { Owner()->SetActive(true); }
