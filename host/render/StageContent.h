#pragma once
// What scene data puts next to a camera beside its meshes: the lights (Light) and the floor
// shadows (FloorShadow) under the camera's root object, turned into the renderer's lighting
// and into extra blended meshes. EngineFrame calls it for every camera before drawing it.
//
// Lighting: the first shown directional light is the key, the second the fill; ambient lights
// add up. Without any light under the camera's root, `content.lighting` is left as it is.
// Shadows: one soft ellipse per shown FloorShadow whose target has shown meshes (and the named
// child, when one is required), appended to `content.meshes`; the caller drops them again
// after the camera is drawn (they point at this module's shared mesh, material and texture).
//
// Thread: the frame thread.

#include <memory>
#include <vector>

#include "engine/Texture.h"
#include "engine/scene3d/Camera.h"
#include "engine/scene3d/Mesh.h"
#include "host/render/SceneDraw.h"

namespace tvar::host {

void AddStageContent(const Camera& camera, SceneContent& content);

// The floor shadows' shared texture and mesh (made once for the process), for uploading them
// ahead of the first frame that shows a shadow (ModelUploads).
std::vector<std::weak_ptr<Texture>> StageTextures();
std::vector<std::weak_ptr<const Mesh>> StageMeshes();

}  // namespace tvar::host
