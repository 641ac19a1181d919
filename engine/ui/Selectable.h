#pragma once
// Base of the interactive elements (button, dropdown): the interactable flag and the colour
// tint of a target graphic for the normal, highlighted (pointer over), pressed and disabled
// (not interactable) looks. The tint multiplies the graphic's own colour when drawn, so code
// that sets the graphic's colour keeps its value. The target graphic defaults to the first
// graphic on the element's own object.
//
// "enabled" is the component's flag: a disabled element takes no clicks and shows its normal
// look; a non-interactable one takes no clicks and shows the disabled look. Either way its
// graphic still takes pointer hits, so a click on it does not reach what lies beneath.

#include "engine/Component.h"
#include "engine/ui/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Transient.h"
#include "engine/ui/UiEnum.h"

namespace tvar::ui {

enum class Transition { None, ColorTint };
std::span<const EnumName<Transition>> UiEnumNames(Transition);

struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
 public:
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  Ref<Graphic> targetGraphic;
  ColorBlock colors;

  void SetInteractable(bool on);
  // Interactable, enabled and shown: what a click needs.
  bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
  bool IsPressed() const { return *pointerDown_ && *pointerInside_; }
  // The graphic the tint applies to: targetGraphic, or the first graphic on this object.
  Graphic* TargetGraphic() const;
  // Applies the tint for the current state.
  void UpdateTint();

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;

  template <class T>
  static void DescribeSelectable(TypeTable<T>& t);

 protected:
  Selectable() = default;
  Selectable(const Selectable&) = default;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The instance's own pointer state; a copy starts released.
  Transient<bool> pointerDown_;
  Transient<bool> pointerInside_;
};

template <class T>
void Selectable::DescribeSelectable(TypeTable<T>& t) {
  t.template Field<bool>("interactable", &T::interactable);
  t.template Field<Transition>("transition", &T::transition);
  t.template Field<Ref<Graphic>>("targetGraphic", &T::targetGraphic);
  t.FieldWith("colors", [](T& self, const Value& v, LoadContext& ctx) -> std::string {
    if (!v.IsObject()) return "expects {normalColor, highlightedColor, pressedColor, ...}";
    for (auto& [k, val] : v.AsObject()) {
      std::string err;
      if (k == "normalColor")
        err = FieldCodec<Color>::Read(val, ctx, self.colors.normalColor);
      else if (k == "highlightedColor")
        err = FieldCodec<Color>::Read(val, ctx, self.colors.highlightedColor);
      else if (k == "pressedColor")
        err = FieldCodec<Color>::Read(val, ctx, self.colors.pressedColor);
      else if (k == "disabledColor")
        err = FieldCodec<Color>::Read(val, ctx, self.colors.disabledColor);
      else if (k == "colorMultiplier")
        err = FieldCodec<float>::Read(val, ctx, self.colors.colorMultiplier);
      else
        err = "has no key " + k;
      if (!err.empty()) return k + " " + err;
    }
    return {};
  });
}

}  // namespace tvar::ui
