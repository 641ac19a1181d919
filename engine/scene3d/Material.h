#pragma once
// Surface description that a renderer draws a sub-mesh with: a shader by name, its keywords and
// float properties, and the physically based inputs that content packages carry (base colour
// texture and factor, emissive texture and factor, metallic and roughness).
//
// Shaders the renderer knows:
//   "Standard"                  metallic-roughness lighting (metallic, roughness);
//   "Standard (Specular setup)" specular lighting: a fixed dielectric specular colour and the
//                               smoothness in the float property "_Glossiness" (0 to 1);
//   "Unlit"                     base colour only.
// The keyword "_EMISSION" switches the emissive term on: emissive colour = emissiveFactor x
// emissiveTexture (white when absent), added after lighting. Without the keyword the material
// emits nothing, whatever its factors.
//
// Materials are shared: a template and its instances point at the same Material until a
// renderer is asked for its own copy (MeshRenderer::GetMaterial). Change a shared material only
// while building it.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"

namespace tvar {

// Linear RGBA, 0 to 1.
struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Rgba&) const = default;
};

enum class AlphaMode { Opaque, Mask, Blend };

inline constexpr std::string_view kShaderStandard = "Standard";
inline constexpr std::string_view kShaderStandardSpecular = "Standard (Specular setup)";
inline constexpr std::string_view kShaderUnlit = "Unlit";
inline constexpr std::string_view kKeywordEmission = "_EMISSION";
inline constexpr std::string_view kPropertyGlossiness = "_Glossiness";

// True for the shader names listed above.
bool IsKnownShader(std::string_view name);

class Material {
 public:
  std::string name;

  std::shared_ptr<Texture> baseColorTexture;  // may be none
  Rgba baseColorFactor;
  std::shared_ptr<Texture> emissiveTexture;  // may be none
  Vec3 emissiveFactor{0, 0, 0};
  float metallic = 1;  // glTF defaults
  float roughness = 1;
  AlphaMode alphaMode = AlphaMode::Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;

  const std::string& Shader() const { return shader_; }
  // Switches to the shader of that name. An unknown name leaves the shader unchanged and
  // returns false (the platform's "shader not found").
  bool SetShader(std::string_view shaderName);

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  const std::vector<std::string>& Keywords() const { return keywords_; }

  void SetFloat(std::string_view property, float value);
  bool HasFloat(std::string_view property) const;
  // The property's value, or fallback when it was never set.
  float GetFloat(std::string_view property, float fallback = 0) const;

  // What the renderer reads for the specular setup: "_Glossiness" when set, else 1 - roughness.
  float Smoothness() const;
  // The emissive term in effect: none without the "_EMISSION" keyword.
  bool EmitsLight() const;

  // Turns this material into the self-lit picture look of the content presentation: the
  // specular setup, emission on, medium smoothness. The base colour texture stays.
  void UseSelfLitSpecular(float glossiness = 0.5f);

 private:
  std::string shader_{kShaderStandard};
  std::vector<std::string> keywords_;  // enabled, in the order they were enabled
  std::map<std::string, float, std::less<>> floats_;
};

}  // namespace tvar
