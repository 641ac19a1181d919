#pragma once
// A soft contact shadow on the floor under a target's meshes, for a camera whose root object
// holds this component (the preview's stage). Each frame the renderer takes the world box of
// the target's shown meshes and lays a soft dark ellipse on the plane of its lowest point,
// `margin` (a fraction of the footprint) wider than the footprint on every side.
//
// With `requireChild` set, the shadow is drawn only while the target has a shown descendant of
// that name (a stand model's "Stand": a set on the wall casts no floor shadow).

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace tvar {

class FloorShadow : public Reflected<FloorShadow, Component> {
 public:
  static void Describe(TypeTable<FloorShadow>& t);

  Ref<SceneObject> target;
  std::string requireChild;
  float opacity = 0.5f;  // at the centre
  float margin = 0.25f;
};

}  // namespace tvar
