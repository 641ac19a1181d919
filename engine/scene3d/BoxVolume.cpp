/*
 * Lets scene data set a box's size and centre by name.
 */
#include "engine/scene3d/BoxVolume.h"

namespace tvar {

void BoxVolume::Describe(TypeTable<BoxVolume>& t) {
  t.Name("BoxVolume").Field("size", &BoxVolume::size).Field("center", &BoxVolume::center);
}

}  // namespace tvar
