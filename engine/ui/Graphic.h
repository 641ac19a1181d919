#pragma once
// Base of the drawn elements (text, image, raw image): a colour, whether the element takes
// pointer hits, and the tint that a button applies for its pressed and disabled looks.
// "enabled" is the component's own enabled flag (scene data: the component's "enabled"): a disabled
// graphic is neither drawn nor hit.

#include "engine/Component.h"
#include "engine/TypeTable.h"
#include "engine/ui/Color.h"

namespace tvar::ui {

class UIRect;

class Graphic : public Component {
 public:
  Color color;
  // Takes pointer hits (and so blocks what lies under it) while shown and enabled.
  bool raycastTarget = true;
  // Multiplied into the colour when drawn; set by a Selectable's colour tint, white otherwise.
  // Not scene data.
  Color tint;

  Color DrawColor() const { return color * tint; }
  // The UI rectangle on this element's object, or null.
  UIRect* GetUIRect() const;
  // raycastTarget, enabled, shown and on a rectangle.
  bool IsRaycastTarget() const;

  // The fields every graphic has, for the Describe of a concrete type.
  template <class T>
  static void DescribeGraphic(TypeTable<T>& t);

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;
};

template <class T>
void Graphic::DescribeGraphic(TypeTable<T>& t) {
  t.template Field<Color>("color", &T::color);
  t.template Field<bool>("raycastTarget", &T::raycastTarget);
}

}  // namespace tvar::ui
