/*
 * Switches a tab between two alternative scene objects and writes one label into both, so the text
 * is right whichever is showing.
 */
#include "catalogue/csUIMainTapButton.h"

#include "platform/Ui.h"

void csUIMainTapButton::Describe(tvar::TypeTable<csUIMainTapButton>& t) {
  t.Name("csUIMainTapButton")
      .Field("objActive", &csUIMainTapButton::objActive)
      .Field("objDeActive", &csUIMainTapButton::objDeActive)
      .Op("Init", &csUIMainTapButton::Init)
      .Op("Active", &csUIMainTapButton::Active)
      .Op("DeActive", &csUIMainTapButton::DeActive);
}

void csUIMainTapButton::Init() {
  DeActive();
}

void csUIMainTapButton::Active() {
  objActive->SetActive(true);
  objDeActive->SetActive(false);
}

void csUIMainTapButton::DeActive() {
  objActive->SetActive(false);
  objDeActive->SetActive(true);
}

// Hidden elements must be included because one look is normally inactive when the name is written.
// A look that is not set is skipped.
void csUIMainTapButton::SetName(const std::string& sName) {
  for (const tvar::Ref<tvar::SceneObject>& look : {objActive, objDeActive})
    if (look)
      for (tvar::ui::Text* text :
           look->GetComponentsInChildren<tvar::ui::Text>(tvar::IncludeHidden::Yes))
        text->SetText(sName);
}
