#pragma once
// What the renderer's 3D pass draws for one camera: meshes with materials, the plane and point
// visualisation of the AR view, and the lighting. Built from the engine's scene by
// EngineFrame, or directly by tests and tools.

#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/Mesh.h"
#include "host/render/UiDrawList.h"

namespace tvar::host {

struct MeshDraw {
  std::shared_ptr<const Mesh> mesh;
  // One per sub-mesh; a missing or null entry draws with a plain white "Standard" material.
  std::vector<const Material*> materials;
  Mat4 model;
};

// One directional light and an ambient term, in world space.
struct SceneLighting {
  Vec3 toLight = Vec3{-0.35f, 0.75f, -0.55f}.Normalized();  // from the surface to the light
  DrawColor light{1, 1, 1, 1};
  float intensity = 1.0f;
  DrawColor ambient{0.35f, 0.35f, 0.38f, 1};
  // A second directional light that only brightens the diffuse term (no highlight); off at 0.
  Vec3 toFill{0, 1, 0};
  DrawColor fill{0, 0, 0, 1};
};

// A detected plane: a convex polygon in world metres, filled, with an outline of
// outlineWidth metres drawn inside its edge.
struct PlaneVisual {
  std::vector<Vec3> polygon;
  DrawColor fill{1, 1, 1, 0.25f};
  DrawColor outline{1, 1, 1, 0.9f};
  float outlineWidth = 0.01f;
};

// Feature points, drawn as round sprites of a fixed size in pixels.
struct PointVisual {
  std::vector<Vec3> points;
  DrawColor color{1, 0.85f, 0.2f, 1};
  float sizePixels = 8;
};

enum class CameraClear : std::uint8_t { ColorAndDepth, DepthOnly, Nothing };

// A camera's view. Left-handed: the camera looks along its forward (+z).
struct CameraView {
  Vec3 position;
  Quat rotation;
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.05f;
  float farClip = 100.0f;
  CameraClear clear = CameraClear::ColorAndDepth;
  DrawColor clearColor{0, 0, 0, 1};
  // Renders into this texture (its width and height) instead of the screen; a raw image that
  // shows the same texture shows the picture. Rows end up top to bottom like any texture.
  std::shared_ptr<Texture> target;
  // Part of the target, 0 to 1, origin lower-left.
  PixelRect viewport{0, 0, 1, 1};
  // Runs the renderer's background hook under the scene (the AR camera feed).
  bool drawBackground = false;

  Mat4 View() const;
  Mat4 Projection(float aspect) const;
};

struct SceneContent {
  std::vector<MeshDraw> meshes;
  std::vector<PlaneVisual> planes;
  std::vector<PointVisual> points;
  SceneLighting lighting;
};

}  // namespace tvar::host
