#include "ar/csUIShow.h"

void csUIShow::Describe(tvar::TypeTable<csUIShow>& t) {
  t.Name("csUIShow").Op("Init", &csUIShow::Init);
}

void csUIShow::Init() { Owner()->SetActive(false); }

void csUIShow::Active(bool isReset, tvar::Ref<csUIShow> csUIShowThis) {
  lastReset = isReset;
  lastPrevious = csUIShowThis;
  ++activations;
  Owner()->SetActive(true);
}
