/*
 * Sends pointer clicks and calls from code through Click, so both pass the interactable check
 * before listeners run.
 */
#include "engine/ui/Button.h"

namespace tvar::ui {

void Button::Describe(TypeTable<Button>& t) {
  t.Name("Button").Field("onClick", &Button::onClick);
  DescribeSelectable(t);
}

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData&) {
  Click();
}

}  // namespace tvar::ui
