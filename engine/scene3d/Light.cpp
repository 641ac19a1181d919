/*
 * Exposes a light's type, colour and intensity to scene data by name.
 */
#include "engine/scene3d/Light.h"

namespace tvar {

void Light::Describe(TypeTable<Light>& t) {
  t.Name("Light")
      .Field("type", &Light::type)
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity);
}

}  // namespace tvar
