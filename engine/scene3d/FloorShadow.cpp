/*
 * Gives scene data named access to the shadow's settings; the drawing itself is left to the
 * renderer.
 */
#include "engine/scene3d/FloorShadow.h"

namespace tvar {

void FloorShadow::Describe(TypeTable<FloorShadow>& t) {
  t.Name("FloorShadow")
      .Field("target", &FloorShadow::target)
      .Field("requireChild", &FloorShadow::requireChild)
      .Field("opacity", &FloorShadow::opacity)
      .Field("margin", &FloorShadow::margin);
}

}  // namespace tvar
