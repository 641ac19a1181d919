/*
 * Turns pointer and enabled state into the tint of a single graphic. Each pointer handler records
 * its flag first and then calls UpdateTint, which works the colour out afresh from the current
 * flags instead of adjusting the last one.
 */
#include "engine/ui/Selectable.h"

#include "engine/SceneObject.h"

namespace tvar::ui {

std::span<const EnumName<Transition>> UiEnumNames(Transition) {
  static constexpr EnumName<Transition> n[] = {{"None", Transition::None},
                                               {"ColorTint", Transition::ColorTint}};
  return n;
}

Graphic* Selectable::TargetGraphic() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return Owner()->GetComponent<Graphic>();
}

void Selectable::SetInteractable(bool on) {
  if (interactable == on) return;
  interactable = on;
  // Drops a held press, so making the element interactable again does not bring the pressed look
  // back. The hover flag stays, as the pointer may still be over it.
  if (!on) *pointerDown_ = false;
  UpdateTint();
}

void Selectable::UpdateTint() {
  Graphic* g = TargetGraphic();
  if (!g) return;
  if (transition != Transition::ColorTint || !IsActiveAndEnabled()) {
    g->tint = Color::White();
    return;
  }
  // Disabled wins over pressed, and pressed over highlighted. A press dragged off the element
  // shows the normal colour, because IsPressed needs both flags.
  Color c = colors.normalColor;
  if (!interactable)
    c = colors.disabledColor;
  else if (IsPressed())
    c = colors.pressedColor;
  else if (*pointerInside_)
    c = colors.highlightedColor;
  g->tint = c * colors.colorMultiplier;
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  *pointerDown_ = true;
  UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData&) {
  *pointerDown_ = false;
  UpdateTint();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  *pointerInside_ = true;
  UpdateTint();
}

void Selectable::OnPointerExit(PointerEventData&) {
  *pointerInside_ = false;
  UpdateTint();
}

void Selectable::OnEnable() {
  UpdateTint();
}

void Selectable::OnDisable() {
  *pointerDown_ = false;
  *pointerInside_ = false;
  // Shown with its normal look while disabled.
  if (Graphic* g = TargetGraphic()) g->tint = Color::White();
}

}  // namespace tvar::ui
