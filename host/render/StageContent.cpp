/*
 * Walks from a camera up to its root object and turns the lights and floor shadows found below it
 * into renderer input. Lights are folded into a copy of the current lighting, which is written
 * back only if an enabled light was found. Each shadow is then measured from the world bounds of
 * its target's meshes and appended as a flat, textured square scaled to that footprint. The
 * square, its texture and a small set of materials are created on first use and shared by all
 * cameras, so the appended draws hold raw material pointers into that shared store.
 */
#include "host/render/StageContent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/scene3d/FloorShadow.h"
#include "engine/scene3d/Light.h"
#include "engine/scene3d/MeshRenderer.h"

namespace tvar::host {
namespace {

// The object must not be null; one without a parent is its own root.
SceneObject* RootOf(SceneObject* o) {
  while (o->Parent())
    o = o->Parent();
  return o;
}

DrawColor Color(Vec3 c, float k) {
  return {c.x * k, c.y * k, c.z * k, 1};
}

// A soft ellipse: alpha 1 in the middle, fading to 0 at the edge of the square.
std::shared_ptr<Texture> MakeShadowTexture() {
  constexpr int kSize = 64;
  auto t = std::make_shared<Texture>(kSize, kSize);
  t->name = "floor shadow";
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Samples at pixel centres, mapping 0..63 to about -0.984..0.984, so the picture is
      // symmetric around the middle.
      const float u = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
      const float v = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
      const float r = std::sqrt(u * u + v * v);
      // A broad, faint penumbra and a denser core under the footprint.
      const float broad = std::pow(std::clamp(1 - r, 0.0f, 1.0f), 1.6f);
      const float core = std::pow(std::clamp(1 - r / 0.6f, 0.0f, 1.0f), 1.2f);
      // The weights add up to 1, so alpha peaks near 1 in the centre. At r = 0.3, broad is about
      // 0.565 and core 0.435, giving 0.507 and a stored alpha of 129. Beyond r = 0.6 only the
      // broad part remains, and from r = 1 on nothing.
      const float a = std::clamp(0.55f * broad + 0.45f * core, 0.0f, 1.0f);
      std::uint8_t* p = &t->pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
      // White texels leave the shadow's colour entirely to the material's baseColorFactor.
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  return t;
}

// A unit square in the x-z plane, facing up.
std::shared_ptr<const Mesh> MakeShadowMesh() {
  auto m = std::make_shared<Mesh>();
  m->name = "floor shadow";
  m->positions = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
  m->normals.assign(4, {0, 1, 0});
  m->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // In this order the cross product of each triangle's edges points to +y, in agreement with the
  // normals.
  m->indices = {0, 2, 1, 0, 3, 2};
  m->subMeshes = {{0, 6}};
  return m;
}

struct ShadowAssets {
  std::shared_ptr<const Mesh> mesh = MakeShadowMesh();
  std::shared_ptr<Texture> texture = MakeShadowTexture();
  // One material per opacity in use this frame; a handful at most.
  std::vector<std::unique_ptr<Material>> materials;

  // Finds the material by exact opacity or adds one, dropping the oldest when a ninth appears. A
  // returned pointer therefore holds until eight newer opacities have been added; growth of the
  // vector does not move the materials themselves.
  const Material* For(float opacity) {
    for (auto& m : materials)
      if (m->baseColorFactor.a == opacity) return m.get();
    auto m = std::make_unique<Material>();
    m->name = "floor shadow";
    m->SetShader(kShaderUnlit);
    m->baseColorFactor = {0.06f, 0.07f, 0.09f, opacity};
    m->baseColorTexture = texture;
    m->alphaMode = AlphaMode::Blend;
    m->doubleSided = true;
    materials.push_back(std::move(m));
    if (materials.size() > 8) materials.erase(materials.begin());
    return materials.back().get();
  }
};

ShadowAssets& Assets() {
  static ShadowAssets* assets = new ShadowAssets();  // lives for the process, like GL state
  return *assets;
}

// Searches all levels below the object but does not test the object itself. An inactive child
// hides its whole subtree from the search.
bool HasShownChild(const SceneObject& o, const std::string& name) {
  for (size_t i = 0; i < o.ChildCount(); ++i) {
    const SceneObject* c = o.Child(i);
    if (!c->ActiveSelf()) continue;
    if (c->Name() == name || HasShownChild(*c, name)) return true;
  }
  return false;
}

void AddShadow(const FloorShadow& s, SceneContent& content) {
  SceneObject* target = s.target.Get();
  if (!target || !target->ActiveInHierarchy()) return;
  if (!s.requireChild.empty() && !HasShownChild(*target, s.requireChild)) return;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Starts inside out, so the first corner sets both ends.
  Vec3 lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  for (MeshRenderer* mr : target->GetComponentsInChildren<MeshRenderer>()) {
    if (!mr->Enabled() || !mr->mesh || mr->mesh->positions.empty()) continue;
    const Bounds b = mr->mesh->ComputeBounds();
    const Mat4 m = mr->Owner()->transform.LocalToWorld();
    // Rotation can make any corner of the local box the outermost one, so all eight are
    // transformed. The bits of i pick the sides: i = 5 means max x, min y, max z.
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                        (i & 4) ? b.max.z : b.min.z};
      const Vec3 w = m.MultiplyPoint(corner);
      lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
      hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
  }
  // Still inside out when no mesh contributed, so there is nothing to cast a shadow.
  if (!(lo.x <= hi.x)) return;
  const Vec3 size = hi - lo;
  // The margin is a fraction of the size added on each side: 0.1 makes the footprint 1.2 times as
  // large.
  const float grow = 1 + 2 * std::max(s.margin, 0.0f);
  // The footprint of a thin set is a sliver: the shadow is at least a fifth as deep as wide.
  const float sx = size.x * grow;
  // A set 2 wide and 0.1 deep with margin 0.1 gives sx = 2.4 and a depth of 0.48 instead of 0.12.
  const float sz = std::max(size.z * grow, sx * 0.2f);
  MeshDraw d;
  d.mesh = Assets().mesh;
  d.materials = {Assets().For(std::clamp(s.opacity, 0.0f, 1.0f))};
  // Lifted by a thousandth of the target's height, so that the square does not lie in the same
  // plane as a floor at the target's lowest point.
  d.model = Mat4::TRS({(lo.x + hi.x) * 0.5f, lo.y + size.y * 0.001f, (lo.z + hi.z) * 0.5f}, Quat{},
                      {sx, 1, sz});
  content.meshes.push_back(std::move(d));
}

}  // namespace

std::vector<std::weak_ptr<Texture>> StageTextures() {
  // The static store keeps a strong reference, so these weak pointers do not expire while the
  // process runs.
  return {Assets().texture};
}

std::vector<std::weak_ptr<const Mesh>> StageMeshes() {
  return {Assets().mesh};
}

void AddStageContent(const Camera& camera, SceneContent& content) {
  SceneObject* root = RootOf(camera.Owner());
  int directional = 0;
  bool any = false;
  DrawColor ambient{0, 0, 0, 1};
  // Working on a copy keeps the caller's fill when only one directional light is found.
  SceneLighting lighting = content.lighting;
  for (Light* l : root->GetComponentsInChildren<Light>()) {
    if (!l->Enabled()) continue;
    any = true;
    if (l->IsAmbient()) {
      ambient.r += l->color.x * l->intensity;
      ambient.g += l->color.y * l->intensity;
      ambient.b += l->color.z * l->intensity;
      continue;
    }
    // A light shines along its forward axis, while the renderer wants the direction back towards
    // the light.
    const Vec3 toLight = (l->Owner()->transform.Forward() * -1.0f).Normalized();
    if (directional == 0) {
      lighting.toLight = toLight;
      lighting.light = Color(l->color, 1);
      lighting.intensity = l->intensity;
    } else if (directional == 1) {
      lighting.toFill = toLight;
      // SceneLighting has no intensity for the fill, so it is multiplied into the colour; the key
      // light keeps the two apart.
      lighting.fill = Color(l->color, l->intensity);
    }
    // Directional lights after the second are counted but have no effect.
    ++directional;
  }
  if (any) {
    // With ambient lights alone, the default key light must not keep shining.
    if (directional == 0) lighting.intensity = 0;
    // Replaces the default ambient even when no ambient light was found, in which case the term is
    // black.
    lighting.ambient = ambient;
    content.lighting = lighting;
  }
  for (FloorShadow* s : root->GetComponentsInChildren<FloorShadow>())
    if (s->Enabled()) AddShadow(*s, content);
}

}  // namespace tvar::host
