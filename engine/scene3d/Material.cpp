/*
 * Edits a material's shader name, keyword list and float table by string key, and derives from
 * them what a renderer asks for. Keywords act as a set kept in a vector, so emission is simply the
 * presence of one keyword, while smoothness prefers its float property over roughness.
 */
#include "engine/scene3d/Material.h"

#include <algorithm>

namespace tvar {

bool IsKnownShader(std::string_view name) {
  return name == kShaderStandard || name == kShaderStandardSpecular || name == kShaderUnlit;
}

bool Material::SetShader(std::string_view shaderName) {
  if (!IsKnownShader(shaderName)) return false;
  shader_ = std::string(shaderName);
  return true;
}

void Material::EnableKeyword(std::string_view keyword) {
  // The lookup keeps each keyword in the list at most once.
  if (!IsKeywordEnabled(keyword)) keywords_.emplace_back(keyword);
}

void Material::DisableKeyword(std::string_view keyword) {
  std::erase_if(keywords_, [&](const std::string& k) { return k == keyword; });
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

void Material::SetFloat(std::string_view property, float value) {
  // std::less<> lets the map search with a string_view; a string is built only when the property
  // is new.
  auto it = floats_.find(property);
  if (it == floats_.end())
    floats_.emplace(std::string(property), value);
  else
    it->second = value;
}

bool Material::HasFloat(std::string_view property) const {
  return floats_.find(property) != floats_.end();
}

float Material::GetFloat(std::string_view property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

float Material::Smoothness() const {
  // Roughness 0.3 gives 0.7 while the property is unset; a property set to 0 still wins.
  return HasFloat(kPropertyGlossiness) ? GetFloat(kPropertyGlossiness) : 1.0f - roughness;
}

bool Material::EmitsLight() const {
  return IsKeywordEnabled(kKeywordEmission);
}

void Material::UseSelfLitSpecular(float glossiness) {
  SetShader(kShaderStandardSpecular);
  EnableKeyword(kKeywordEmission);
  SetFloat(kPropertyGlossiness, glossiness);
}

}  // namespace tvar
