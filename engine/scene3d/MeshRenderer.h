#pragma once
// Draws a shared Mesh on its scene object, one material per sub-mesh.
//
// Materials follow the platform's two-level rule:
// - SharedMaterials() are the materials as loaded; a template and all its instances point at
//   the same ones, so changing one changes every object that uses it.
// - GetMaterial() gives this renderer its own copy of the first material, made on the first
//   call and kept from then on; later calls return the same copy. Changing it touches nothing
//   else. An instance made from an object whose renderer has its own copy shares that copy
//   until it asks for its own.

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/Mesh.h"

namespace tvar {

class MeshRenderer : public Reflected<MeshRenderer, Component> {
 public:
  static void Describe(TypeTable<MeshRenderer>& t);

  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& o);
  MeshRenderer& operator=(const MeshRenderer&) = delete;

  std::shared_ptr<const Mesh> mesh;
  bool castShadows = true;

  const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  // The first material, or null; shared with whoever else uses it.
  Material* SharedMaterial() const { return materials_.empty() ? nullptr : materials_[0].get(); }

  // This renderer's own copy of the first material (see above); null without materials.
  Material* GetMaterial();
  bool HasOwnMaterial() const { return ownsFirst_; }

  // The material for sub-mesh i: the last one when there are fewer materials than sub-meshes.
  const Material* MaterialFor(size_t subMesh) const;

 private:
  std::vector<std::shared_ptr<Material>> materials_;
  bool ownsFirst_ = false;
};

}  // namespace tvar
