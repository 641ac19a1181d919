/*
 * Switches an option button between its chosen and released looks; Active and DeActive each set
 * the button, background and check mark outright, so neither depends on the state before it.
 */
#include "catalogue/csUIButtonChoice.h"

void csUIButtonChoice::Describe(tvar::TypeTable<csUIButtonChoice>& t) {
  t.Name("csUIButtonChoice")
      .Field("buttonThis", &csUIButtonChoice::buttonThis)
      .Field("textInner", &csUIButtonChoice::textInner)
      .Field("imageBack", &csUIButtonChoice::imageBack)
      .Field("listBack", &csUIButtonChoice::listBack)
      .Field("imageCheck", &csUIButtonChoice::imageCheck)
      .Op("Init", &csUIButtonChoice::Init)
      .Op("Active", &csUIButtonChoice::Active)
      .Op("DeActive", &csUIButtonChoice::DeActive);
}

void csUIButtonChoice::Init(std::string sName) { textInner->SetText(std::move(sName)); }

void csUIButtonChoice::Active() {
  buttonThis->SetEnabled(false);
  // at() throws std::out_of_range if listBack lacks entry 1, and by then the button is already
  // disabled.
  imageBack->sprite = listBack.at(1);
  if (imageCheck) imageCheck->SetEnabled(true);
}

void csUIButtonChoice::DeActive() {
  buttonThis->SetEnabled(true);
  imageBack->sprite = listBack.at(0);
  if (imageCheck) imageCheck->SetEnabled(false);
}
