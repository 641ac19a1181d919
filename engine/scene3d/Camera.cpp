/*
 * Binds a camera's settings to the names scene data uses for them, including targetTexture, which
 * the renderer fills when renderToTexture is set.
 */
#include "engine/scene3d/Camera.h"

namespace tvar {

void Camera::Describe(TypeTable<Camera>& t) {
  t.Name("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("renderToTexture", &Camera::renderToTexture)
      .Field("targetWidth", &Camera::targetWidth)
      .Field("targetHeight", &Camera::targetHeight)
      .Field("targetTexture", &Camera::targetTexture);
}

}  // namespace tvar
