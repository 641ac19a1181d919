#pragma once
// Makes the 3D components known to scene data by their type names.

#include "engine/TypeTable.h"

namespace tvar {

// Registers MeshRenderer, BoxVolume, VideoPlayer, Camera, Light and FloorShadow.
void RegisterScene3dTypes(TypeRegistry& registry);

}  // namespace tvar
