#pragma once
// The box volume of a model template's root: an axis-aligned box in the object's own space.
// `size` is width (x), height (y) and depth (z) in the object's own units; it does not change
// with the object's scale. Content packages give it in `extras.box` of each template root.

#include "engine/Component.h"
#include "engine/Math.h"

namespace tvar {

class BoxVolume : public Reflected<BoxVolume, Component> {
 public:
  static void Describe(TypeTable<BoxVolume>& t);

  Vec3 size{1, 1, 1};
  Vec3 center{0, 0, 0};
};

}  // namespace tvar
