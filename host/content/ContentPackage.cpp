#include "host/content/ContentPackage.h"

namespace tvar::host {

void ContentPackage::AddTemplate(std::unique_ptr<SceneObject> root) {
  if (root) templates_.push_back(std::move(root));
}

void ContentPackage::SetDrawnResources(const std::vector<std::shared_ptr<Texture>>& textures,
                                       const std::vector<std::shared_ptr<const Mesh>>& meshes) {
  textures_.assign(textures.begin(), textures.end());
  meshes_.assign(meshes.begin(), meshes.end());
}

TemplateHandle ContentPackage::FindTemplate(const std::string& name) const {
  for (const auto& t : templates_)
    if (t->Name() == name) return TemplateHandle(t.get());
  return {};
}

void ContentPackage::Unload() {
  // Freeing the roots frees their hierarchies; every Ref to them expires with them. Meshes and
  // textures go with the last template or instance that uses them.
  templates_.clear();
  templates_.shrink_to_fit();
  resourceBytes_ = 0;
  unloaded_ = true;
  ReleaseImageBytes();
}

void ContentPackage::HoldImageBytes(std::shared_ptr<std::atomic<std::uint64_t>> total) {
  ReleaseImageBytes();
  if (!total || unloaded_) return;
  total->fetch_add(imageBytes_);
  heldIn_ = std::move(total);
}

void ContentPackage::ReleaseImageBytes() {
  if (heldIn_) heldIn_->fetch_sub(imageBytes_);
  heldIn_.reset();
}

std::vector<std::string> ContentPackage::TemplateNames() const {
  std::vector<std::string> names;
  names.reserve(templates_.size());
  for (const auto& t : templates_)
    names.push_back(t->Name());
  return names;
}

}  // namespace tvar::host
