#pragma once
// Makes the 3D components known to scene data by their type names.

#include "engine/TypeTable.h"

namespace tvar {

// Registers MeshRenderer, BoxVolume, VideoPlayer and Camera.
void RegisterScene3dTypes(TypeRegistry& registry);

}  // namespace tvar
