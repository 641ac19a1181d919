#pragma once
// Rendering kind: cameras (local pose through their scene object, vertical field of view, a
// render-to-texture target that a raw image shows), the box volume on a model template's root,
// mesh renderers with their materials (shader by name, keywords, float properties, and a
// renderer's own copy of its material), and the video player that a model's video part
// carries; lights and the floor shadow that a camera's stage holds. The engine provides them
// (engine/scene3d); the system uses these types directly.
//
// The shader, keyword and property names a material understands are listed in
// engine/scene3d/Material.h (kShaderStandardSpecular, kKeywordEmission, kPropertyGlossiness).

#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/Camera.h"
#include "engine/scene3d/FloorShadow.h"
#include "engine/scene3d/Light.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/Mesh.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/scene3d/VideoPlayer.h"
