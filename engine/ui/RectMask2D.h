#pragma once
// Clips the elements beneath it (and itself) to its rectangle, for drawing and for pointer
// hits: a scroll view's viewport, a dropdown list. Nested masks intersect.

#include "engine/Component.h"

namespace tvar::ui {

class RectMask2D : public Reflected<RectMask2D, Component> {
 public:
  static void Describe(TypeTable<RectMask2D>& t);
};

}  // namespace tvar::ui
