#include "share/csUIShare.h"

void csUIShare::Describe(tvar::TypeTable<csUIShare>& t) { t.Name("csUIShare").Op("Init", &csUIShare::Init).Op("Active", &csUIShare::Active); }

void csUIShare::Init() { Owner()->SetActive(false); }

void csUIShare::Active() { Owner()->SetActive(true); }
