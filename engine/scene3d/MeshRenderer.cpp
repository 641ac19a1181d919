/*
 * Keeps a renderer's material list and swaps its first entry for a private copy on first request.
 * The flag ownsFirst_ records that swap; a new list or a copied renderer starts with it false, so
 * the next GetMaterial clones again.
 */
#include "engine/scene3d/MeshRenderer.h"

namespace tvar {

void MeshRenderer::Describe(TypeTable<MeshRenderer>& t) {
  t.Name("MeshRenderer").Field("castShadows", &MeshRenderer::castShadows);
}

// A copy shares the materials as they are, own copy included; it makes its own on demand.
MeshRenderer::MeshRenderer(const MeshRenderer& o)
    : Reflected(o), mesh(o.mesh), castShadows(o.castShadows), materials_(o.materials_) {}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  ownsFirst_ = false;
}

Material* MeshRenderer::GetMaterial() {
  if (materials_.empty() || !materials_[0]) return nullptr;
  if (!ownsFirst_) {
    // Only this renderer's pointer is replaced; others keep the old material.
    materials_[0] = std::make_shared<Material>(*materials_[0]);
    if (!materials_[0]->name.empty()) materials_[0]->name += " (Instance)";
    ownsFirst_ = true;
  }
  return materials_[0].get();
}

const Material* MeshRenderer::MaterialFor(size_t subMesh) const {
  if (materials_.empty()) return nullptr;
  // With 2 materials, sub-meshes 0, 1 and 2 get materials 0, 1 and 1.
  return materials_[subMesh < materials_.size() ? subMesh : materials_.size() - 1].get();
}

}  // namespace tvar
