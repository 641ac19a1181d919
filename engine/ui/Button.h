#pragma once
// Button: calls its click listeners when it is clicked (pointer down and up on it, see
// EventSystem.h) while enabled, shown and interactable. Scene data: "onClick": a list of
// {"target": "@path", "call": "Operation", "args": [...]}.

#include "engine/ui/PointerEvents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace tvar::ui {

class Button : public Reflected<Button, Selectable>, public IPointerClickHandler {
 public:
  static void Describe(TypeTable<Button>& t);

  UIEvent<> onClick;

  // A click as the user would make it: calls the listeners when the button can be clicked.
  // True when it was.
  bool Click();

  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace tvar::ui
