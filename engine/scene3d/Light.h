#pragma once
// A light of the scene, as scene data places it. A camera is lit by the shown, enabled lights
// under its own root object (so the preview's stage lights only the preview):
//   - "Directional": shines along its object's forward (+z); the first one is the key light,
//     the second the fill (diffuse only, no highlight); later ones are not used;
//   - "Ambient": a flat term added everywhere; several add up.
// A camera without any light under its root gets the renderer's default lighting.

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace tvar {

class Light : public Reflected<Light, Component> {
 public:
  static void Describe(TypeTable<Light>& t);

  std::string type = "Directional";  // or "Ambient"
  Vec3 color{1, 1, 1};               // linear RGB
  float intensity = 1;

  bool IsAmbient() const { return type == "Ambient"; }
};

}  // namespace tvar
