/*
 * Derives a box, a validity verdict and a memory figure by reading the mesh's lists afresh on each
 * call.
 */
#include "engine/scene3d/Mesh.h"

#include <algorithm>

namespace tvar {

Bounds Mesh::ComputeBounds() const {
  if (positions.empty()) return {};
  // Starting from a real vertex keeps the origin out of the box when the mesh lies wholly to one
  // side of it.
  Bounds b{positions[0], positions[0]};
  for (const Vec3& p : positions) {
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
  }
  return b;
}

bool Mesh::IsConsistent() const {
  if (!normals.empty() && normals.size() != positions.size()) return false;
  if (!uvs.empty() && uvs.size() != positions.size()) return false;
  for (std::uint32_t i : indices)
    if (i >= positions.size()) return false;
  for (const SubMesh& s : subMeshes) {
    if (s.indexCount % 3 != 0) return false;
    // Added in 64 bits, because two large 32-bit values could wrap round to a small sum and pass.
    if (std::uint64_t(s.firstIndex) + s.indexCount > indices.size()) return false;
  }
  return true;
}

std::size_t Mesh::ByteSize() const {
  return positions.size() * sizeof(Vec3) + normals.size() * sizeof(Vec3) +
         uvs.size() * sizeof(Vec2) + indices.size() * sizeof(std::uint32_t) +
         subMeshes.size() * sizeof(SubMesh);
}

}  // namespace tvar
