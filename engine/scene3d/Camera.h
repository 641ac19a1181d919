#pragma once
// A camera's settings. It looks along its object's forward (+z) with y up. The renderer reads
// these fields; nothing here draws.
//
// With renderToTexture set the camera draws into `targetTexture` (made and resized by the
// renderer to targetWidth x targetHeight, or to the display size when those are 0) instead of
// the screen; a raw image that shows `targetTexture` shows the camera's picture.

#include <memory>

#include "engine/Component.h"
#include "engine/Texture.h"

namespace tvar {

class Camera : public Reflected<Camera, Component> {
 public:
  static void Describe(TypeTable<Camera>& t);

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  int depth = 0;  // cameras draw in ascending depth
  bool renderToTexture = false;
  int targetWidth = 0;
  int targetHeight = 0;
  // Filled by the renderer when renderToTexture is set; shared with whatever shows it.
  std::shared_ptr<Texture> targetTexture;
};

}  // namespace tvar
