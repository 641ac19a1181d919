#pragma once
// Shared geometry: one vertex list (positions, normals, texture coordinates) and triangle
// indices, cut into sub-meshes that each take one material of the renderer that draws it.
//
// A Mesh is immutable once built and shared through std::shared_ptr<const Mesh>: a package's
// template and every instance made from it point at the same geometry. It holds no GPU state;
// the renderer keeps its own buffers keyed by the Mesh's address and `revision`.
// Thread: built on any thread, read on the frame thread once handed over.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace tvar {

struct SubMesh {
  std::uint32_t firstIndex = 0;  // into Mesh::indices
  std::uint32_t indexCount =
      0;  // a multiple of 3: triangles, counter-clockwise seen from the front
};

// An axis-aligned box in the mesh's own space.
struct Bounds {
  Vec3 min;
  Vec3 max;
  Vec3 Center() const { return (min + max) * 0.5f; }
  Vec3 Size() const { return max - min; }
};

class Mesh {
 public:
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // empty, or one per position
  std::vector<Vec2> uvs;      // empty, or one per position; (0, 0) is the image's top left
  std::vector<std::uint32_t> indices;
  std::vector<SubMesh> subMeshes;  // at least one once built
  std::uint64_t revision = 1;

  // The box around every position; a zero box for an empty mesh.
  Bounds ComputeBounds() const;
  // True when normals and uvs are empty or match the positions, every index names a vertex,
  // and the sub-meshes cover whole triangles inside the index list.
  bool IsConsistent() const;
  // Bytes held by the vertex and index lists, for memory accounting.
  std::size_t ByteSize() const;
};

}  // namespace tvar
