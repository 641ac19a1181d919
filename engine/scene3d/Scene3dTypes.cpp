/*
 * Adds the 3D component types to the registry the caller passes in; a further type needs its own
 * Register call here before scene data can name it.
 */
#include "engine/scene3d/Scene3dTypes.h"

#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/Camera.h"
#include "engine/scene3d/FloorShadow.h"
#include "engine/scene3d/Light.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/scene3d/VideoPlayer.h"

namespace tvar {

void RegisterScene3dTypes(TypeRegistry& registry) {
  registry.Register<MeshRenderer>();
  registry.Register<BoxVolume>();
  registry.Register<VideoPlayer>();
  registry.Register<Camera>();
  registry.Register<Light>();
  registry.Register<FloorShadow>();
}

}  // namespace tvar
