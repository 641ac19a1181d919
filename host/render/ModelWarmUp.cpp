#include "host/render/ModelWarmUp.h"

#include <memory>
#include <vector>

#include "engine/Texture.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/Mesh.h"

namespace tvar::host {

namespace {

std::shared_ptr<Texture> StandInTexture(int size) {
  auto t = std::make_shared<Texture>();
  t->name = "model warm-up " + std::to_string(size);
  t->width = t->height = size;
  t->pixels.assign(static_cast<size_t>(size) * size * 4, 200);
  return t;
}

// A quad a metre ahead of a camera at the origin, facing it, one sub-mesh per material.
std::shared_ptr<Mesh> StandInMesh(size_t subMeshes) {
  auto m = std::make_shared<Mesh>();
  m->name = "model warm-up";
  m->positions = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
  m->normals.assign(4, Vec3{0, 0, -1});
  m->uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (size_t i = 0; i < subMeshes; ++i) {
    const auto first = static_cast<std::uint32_t>(m->indices.size());
    // Both windings, so that the quad has a front face whichever way the pass turns it.
    m->indices.insert(m->indices.end(), {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
    m->subMeshes.push_back({first, 12});
  }
  return m;
}

}  // namespace

void ModelWarmUp::WarmUp(Renderer& renderer) {
  if (done_) return;
  done_ = true;
  // Texture sizes: none (the renderer's white), a power of two, and not one; the rasteriser's
  // code differs between them.
  const std::shared_ptr<Texture> pot = StandInTexture(8);
  const std::shared_ptr<Texture> npot = StandInTexture(6);
  const std::shared_ptr<Texture> sizes[] = {nullptr, pot, npot};
  std::vector<Material> materials;
  for (AlphaMode mode : {AlphaMode::Opaque, AlphaMode::Blend})
    for (const std::shared_ptr<Texture>& base : sizes)
      for (const std::shared_ptr<Texture>& emissive : sizes) {
        Material m;
        m.alphaMode = mode;
        m.baseColorTexture = base;
        m.emissiveTexture = emissive;
        materials.push_back(std::move(m));
      }
  MeshDraw draw;
  draw.mesh = StandInMesh(materials.size());
  for (const Material& m : materials)
    draw.materials.push_back(&m);
  SceneContent content;
  content.meshes.push_back(std::move(draw));

  CameraView view;  // at the origin, looking along +z at the quad
  view.target = std::make_shared<Texture>();
  view.target->name = "model warm-up target";
  view.target->width = view.target->height = 8;
  view.clearColor = {0, 0, 0, 0};
  renderer.DrawCamera(view, content);
}

}  // namespace tvar::host
