#include "preview/csUIView.h"

void csUIView::Describe(tvar::TypeTable<csUIView>& t) {
  t.Name("csUIView").Op("Init", &csUIView::Init).Op("Active", &csUIView::Active);
}

void csUIView::Init() { Owner()->SetActive(false); }

void csUIView::Active(bool isReset) {
  (void)isReset;
  Owner()->SetActive(true);
}
