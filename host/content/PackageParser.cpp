// The only file that includes the glTF reader. It is compiled without its image decoder,
// image writer, external-image loading and file-system code: images come to our own loader,
// file requests to callbacks that refuse them.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <fstream>  // the reader's (unused) writer needs it even without file access

#include <tiny_gltf.h>

#include "host/content/PackageParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "engine/Log.h"
#include "engine/scene3d/BoxVolume.h"
#include "engine/scene3d/Material.h"
#include "engine/scene3d/Mesh.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/scene3d/VideoPlayer.h"
#include "host/content/GlbContainer.h"
#include "host/content/ImageDecoder.h"

namespace tvar::host {

namespace {

// Hierarchies deeper than this are refused: the engine walks hierarchies recursively.
constexpr int kMaxNodeDepth = 64;

// --- what the glTF reader may ask of the outside world: nothing is granted ---

struct ReaderContext {
  int fileSystemRequests = 0;
};

bool RefuseExists(const std::string&, void* user) {
  ++static_cast<ReaderContext*>(user)->fileSystemRequests;
  return false;
}

std::string KeepPath(const std::string& path, void* user) {
  // The default expands ~ and variables through the shell's rules; a package's paths are
  // never expanded.
  ++static_cast<ReaderContext*>(user)->fileSystemRequests;
  return path;
}

bool RefuseRead(std::vector<unsigned char>*, std::string* err, const std::string&, void* user) {
  ++static_cast<ReaderContext*>(user)->fileSystemRequests;
  if (err) *err += "file access is refused for content packages\n";
  return false;
}

bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&,
                 void* user) {
  ++static_cast<ReaderContext*>(user)->fileSystemRequests;
  if (err) *err += "file access is refused for content packages\n";
  return false;
}

// Called by the reader for each image. Images in a buffer view arrive with a pointer that the
// reader has not checked against the buffer, so they are not touched here: they are decoded
// later from a checked view. Embedded data: images are kept as they are (as_is), to be
// decoded with the others.
bool KeepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
  if (image->bufferView != -1) return true;
  if (!bytes || size <= 0) return false;
  image->image.assign(bytes, bytes + size);
  image->as_is = true;
  return true;
}

// --- checked reads from the model ---

struct ElementLayout;

class Importer {
 public:
  Importer(const tinygltf::Model& model, std::span<const std::uint8_t> bin,
           const ContentOptions& options)
      : m_(model), bin_(bin), opt_(options) {}

  std::unique_ptr<ContentPackage> Run(std::string& error);

 private:
  bool Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  std::shared_ptr<const Mesh> NoMesh(std::string message) {
    Fail(std::move(message));
    return nullptr;
  }

  bool CheckTopLevel();
  bool CheckBuffers();
  bool CheckBufferViews();
  bool DecodeImages();
  bool CheckNodes(std::vector<int>& roots);

  // The bytes of a buffer view, or empty after a failure.
  std::optional<std::span<const std::uint8_t>> ViewBytes(int view);
  bool ElementsOf(int accessor, const tinygltf::Accessor& a, std::uint64_t bytesPerElement,
                  ElementLayout& l);
  // Reads count elements of `components` floats each (converted from the stored component
  // type; integers only when normalized and allowed).
  bool ReadFloats(int accessor, int type, bool allowNormalizedInts, std::vector<float>& out,
                  size_t& count);
  bool ReadIndices(int accessor, std::vector<std::uint32_t>& out);

  std::shared_ptr<Texture> TextureFor(int textureIndex, bool& ok);
  std::shared_ptr<Material> MaterialFor(int materialIndex);
  std::shared_ptr<const Mesh> MeshFor(int meshIndex, std::vector<std::shared_ptr<Material>>& mats);

  bool BuildNode(int node, SceneObject& object);
  std::unique_ptr<SceneObject> BuildTemplate(int root);

  const tinygltf::Model& m_;
  std::span<const std::uint8_t> bin_;
  const ContentOptions& opt_;
  std::string error_;

  std::vector<std::shared_ptr<Texture>> images_;
  std::vector<std::shared_ptr<Material>> materials_;
  std::shared_ptr<Material> defaultMaterial_;
  struct MeshEntry {
    std::shared_ptr<const Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
    bool done = false;
  };
  std::vector<MeshEntry> meshes_;
  std::vector<int> parent_;
  std::uint64_t geometryBytes_ = 0;
  std::uint64_t imageBytes_ = 0;
};

bool IsDataUri(const std::string& uri) {
  return uri.rfind("data:", 0) == 0;
}

// A number that stays finite as a float: NaN, the infinities and doubles beyond float range
// (which become infinities) are refused wherever a package gives positions, transforms, boxes
// or factors.
bool FiniteFloat(double d) {
  return std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max());
}

bool Finite(const std::vector<double>& v) {
  for (double d : v)
    if (!FiniteFloat(d)) return false;
  return true;
}

bool Finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Importer::CheckTopLevel() {
  if (m_.asset.version.rfind("2.", 0) != 0)
    return Fail("asset.version \"" + m_.asset.version + "\" is not 2.x");
  if (!m_.asset.minVersion.empty() && m_.asset.minVersion != "2.0")
    return Fail("asset.minVersion \"" + m_.asset.minVersion + "\" is not supported");
  if (!m_.extensionsRequired.empty())
    return Fail("the package requires the extension " + m_.extensionsRequired[0]);
  if (m_.nodes.size() > opt_.maxNodes)
    return Fail("more than " + std::to_string(opt_.maxNodes) + " nodes");
  return true;
}

bool Importer::CheckBuffers() {
  for (size_t i = 0; i < m_.buffers.size(); ++i) {
    const tinygltf::Buffer& b = m_.buffers[i];
    if (!b.uri.empty() && !IsDataUri(b.uri))
      return Fail("buffer " + std::to_string(i) + " names an external file");
    if (b.uri.empty()) {
      // Only the first buffer may live in the BIN chunk, which may be up to 3 bytes longer.
      if (i != 0) return Fail("buffer " + std::to_string(i) + " has no data");
      if (bin_.size() < b.data.size() || bin_.size() - b.data.size() > 3)
        return Fail("buffer 0's byteLength does not match the BIN chunk");
    }
  }
  return true;
}

bool Importer::CheckBufferViews() {
  for (size_t i = 0; i < m_.bufferViews.size(); ++i) {
    const tinygltf::BufferView& v = m_.bufferViews[i];
    if (v.buffer < 0 || size_t(v.buffer) >= m_.buffers.size())
      return Fail("bufferView " + std::to_string(i) + " names no buffer");
    const size_t size = m_.buffers[size_t(v.buffer)].data.size();
    if (v.byteLength == 0 || v.byteOffset > size || v.byteLength > size - v.byteOffset)
      return Fail("bufferView " + std::to_string(i) + " lies outside its buffer");
  }
  return true;
}

std::optional<std::span<const std::uint8_t>> Importer::ViewBytes(int view) {
  if (view < 0 || size_t(view) >= m_.bufferViews.size()) {
    Fail("a reference to a missing bufferView");
    return std::nullopt;
  }
  const tinygltf::BufferView& v = m_.bufferViews[size_t(view)];
  const auto& data = m_.buffers[size_t(v.buffer)].data;  // checked in CheckBufferViews
  return std::span<const std::uint8_t>(data.data() + v.byteOffset, v.byteLength);
}

bool Importer::DecodeImages() {
  images_.resize(m_.images.size());
  for (size_t i = 0; i < m_.images.size(); ++i) {
    const tinygltf::Image& img = m_.images[i];
    // The reader keeps the uri of an image only when it is not embedded.
    if (!img.uri.empty()) return Fail("image " + std::to_string(i) + " names an external file");
    std::span<const std::uint8_t> bytes;
    if (img.bufferView != -1) {
      auto view = ViewBytes(img.bufferView);
      if (!view) return false;
      bytes = *view;
    } else {
      bytes = std::span<const std::uint8_t>(img.image.data(), img.image.size());
    }
    // The rest of the package's budget bounds this image before any of it is decoded.
    ImageLimits limits = opt_.imageLimits;
    limits.maxBytes = std::min(limits.maxBytes, opt_.maxDecodedImageBytes - imageBytes_);
    DecodedImage d = DecodeImage(bytes, limits);
    if (!d.texture) {
      if (d.error.find("left in the budget") != std::string::npos)
        return Fail("decoded images exceed " + std::to_string(opt_.maxDecodedImageBytes) +
                    " bytes (image " + std::to_string(i) + ": " + d.error + ")");
      return Fail("image " + std::to_string(i) + ": " + d.error);
    }
    imageBytes_ += d.texture->pixels.size();
    d.texture->name = img.name.empty() ? "image " + std::to_string(i) : img.name;
    images_[i] = std::move(d.texture);
  }
  return true;
}

bool Importer::CheckNodes(std::vector<int>& roots) {
  const size_t n = m_.nodes.size();
  parent_.assign(n, -1);
  for (size_t i = 0; i < n; ++i) {
    for (int c : m_.nodes[i].children) {
      if (c < 0 || size_t(c) >= n) return Fail("node " + std::to_string(i) + " has a bad child");
      if (size_t(c) == i || parent_[size_t(c)] != -1)
        return Fail("node " + std::to_string(c) + " has more than one parent");
      parent_[size_t(c)] = int(i);
    }
  }
  // Depth of every node by walking up; a walk longer than the limit is a cycle or too deep.
  for (size_t i = 0; i < n; ++i) {
    int depth = 0;
    for (int p = parent_[i]; p != -1; p = parent_[size_t(p)])
      if (++depth > kMaxNodeDepth)
        return Fail("node hierarchy deeper than " + std::to_string(kMaxNodeDepth) + " or cyclic");
  }

  int sceneIndex = m_.defaultScene;
  if (sceneIndex < 0 || size_t(sceneIndex) >= m_.scenes.size())
    sceneIndex = m_.scenes.empty() ? -1 : 0;
  if (m_.defaultScene >= 0 && size_t(m_.defaultScene) >= m_.scenes.size())
    return Fail("the default scene does not exist");
  std::vector<char> taken(n, 0);
  if (sceneIndex >= 0) {
    for (int r : m_.scenes[size_t(sceneIndex)].nodes) {
      if (r < 0 || size_t(r) >= n) return Fail("the scene names a missing node");
      if (parent_[size_t(r)] != -1) return Fail("a scene root is also a child");
      if (taken[size_t(r)]) continue;
      taken[size_t(r)] = 1;
      roots.push_back(r);
    }
  } else {
    for (size_t i = 0; i < n; ++i)
      if (parent_[i] == -1) roots.push_back(int(i));
  }
  return true;
}

int ComponentSize(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

int ComponentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

// Where accessor's elements lie; false (with a message) if any byte would fall outside its view.
struct ElementLayout {
  std::span<const std::uint8_t> view;
  size_t offset = 0;
  size_t stride = 0;
  size_t count = 0;
};

bool Layout(const tinygltf::Model& m, const tinygltf::Accessor& a, ElementLayout& out,
            std::span<const std::uint8_t> view, std::string& why) {
  const int cs = ComponentSize(a.componentType);
  const int cc = ComponentCount(a.type);
  if (cs == 0 || cc == 0) {
    why = "accessor of an unsupported component type";
    return false;
  }
  const size_t elem = size_t(cs) * size_t(cc);
  const tinygltf::BufferView& v = m.bufferViews[size_t(a.bufferView)];
  const size_t stride = v.byteStride ? v.byteStride : elem;
  if (stride < elem) {
    why = "accessor elements overlap (byteStride too small)";
    return false;
  }
  if (a.count == 0) {
    why = "accessor without elements";
    return false;
  }
  if (a.byteOffset % size_t(cs) != 0) {
    why = "accessor offset not aligned to its component size";
    return false;
  }
  // offset + stride * (count - 1) + elem <= view size, without overflow.
  if (a.byteOffset > view.size() || elem > view.size() - a.byteOffset ||
      (a.count - 1) > (view.size() - a.byteOffset - elem) / stride) {
    why = "accessor runs past its bufferView";
    return false;
  }
  out = {view, a.byteOffset, stride, a.count};
  return true;
}

float ReadComponent(const std::uint8_t* p, int componentType, bool normalized) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? p[0] / 255.0f : p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      std::uint16_t u;
      std::memcpy(&u, p, 2);
      return normalized ? u / 65535.0f : u;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      auto s = static_cast<std::int8_t>(p[0]);
      return normalized ? std::max(s / 127.0f, -1.0f) : s;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      std::int16_t s;
      std::memcpy(&s, p, 2);
      return normalized ? std::max(s / 32767.0f, -1.0f) : s;
    }
    default:
      return 0;
  }
}

// The layout of an accessor's elements in its buffer view, counted against the geometry
// budget at `bytesPerElement` once read.
bool Importer::ElementsOf(int accessor, const tinygltf::Accessor& a, std::uint64_t bytesPerElement,
                          ElementLayout& l) {
  auto view = ViewBytes(a.bufferView);
  if (!view) return false;
  std::string why;
  if (!Layout(m_, a, l, *view, why))
    return Fail("accessor " + std::to_string(accessor) + ": " + why);
  geometryBytes_ += std::uint64_t(l.count) * bytesPerElement;
  if (geometryBytes_ > opt_.maxGeometryBytes)
    return Fail("geometry exceeds " + std::to_string(opt_.maxGeometryBytes) + " bytes");
  return true;
}

bool Importer::ReadFloats(int accessor, int type, bool allowNormalizedInts, std::vector<float>& out,
                          size_t& count) {
  if (accessor < 0 || size_t(accessor) >= m_.accessors.size())
    return Fail("a reference to a missing accessor");
  const tinygltf::Accessor& a = m_.accessors[size_t(accessor)];
  if (a.sparse.isSparse || a.bufferView < 0) return Fail("sparse or empty accessors are not read");
  if (a.type != type) return Fail("accessor " + std::to_string(accessor) + " of the wrong type");
  const bool isFloat = a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
  if (!isFloat && !(allowNormalizedInts && a.normalized &&
                    (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                     a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)))
    return Fail("accessor " + std::to_string(accessor) + " of an unsupported component type");
  const int cc = ComponentCount(type);
  const int cs = ComponentSize(a.componentType);
  ElementLayout l;
  if (!ElementsOf(accessor, a, std::uint64_t(cc) * 4, l)) return false;
  out.resize(l.count * size_t(cc));
  for (size_t i = 0; i < l.count; ++i) {
    const std::uint8_t* e = l.view.data() + l.offset + i * l.stride;
    for (int c = 0; c < cc; ++c) {
      const float v = ReadComponent(e + std::ptrdiff_t(c) * cs, a.componentType, a.normalized);
      if (!std::isfinite(v))
        return Fail("accessor " + std::to_string(accessor) + " holds a number that is not finite");
      out[i * size_t(cc) + size_t(c)] = v;
    }
  }
  count = l.count;
  return true;
}

bool Importer::ReadIndices(int accessor, std::vector<std::uint32_t>& out) {
  if (accessor < 0 || size_t(accessor) >= m_.accessors.size())
    return Fail("a reference to a missing accessor");
  const tinygltf::Accessor& a = m_.accessors[size_t(accessor)];
  if (a.sparse.isSparse || a.bufferView < 0) return Fail("sparse or empty accessors are not read");
  if (a.type != TINYGLTF_TYPE_SCALAR ||
      (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
       a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
       a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
    return Fail("index accessor " + std::to_string(accessor) + " of the wrong type");
  ElementLayout l;
  if (!ElementsOf(accessor, a, 4, l)) return false;
  out.resize(l.count);
  for (size_t i = 0; i < l.count; ++i) {
    const std::uint8_t* e = l.view.data() + l.offset + i * l.stride;
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
      out[i] = e[0];
    } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      std::uint16_t u;
      std::memcpy(&u, e, 2);
      out[i] = u;
    } else {
      std::memcpy(&out[i], e, 4);
    }
  }
  return true;
}

std::shared_ptr<Texture> Importer::TextureFor(int textureIndex, bool& ok) {
  ok = true;
  if (textureIndex < 0) return nullptr;
  if (size_t(textureIndex) >= m_.textures.size()) {
    ok = Fail("a material names a missing texture");
    return nullptr;
  }
  int source = m_.textures[size_t(textureIndex)].source;
  if (source < 0) return nullptr;
  if (size_t(source) >= images_.size()) {
    ok = Fail("a texture names a missing image");
    return nullptr;
  }
  return images_[size_t(source)];
}

std::shared_ptr<Material> Importer::MaterialFor(int materialIndex) {
  if (materialIndex < 0) {
    if (!defaultMaterial_) {
      defaultMaterial_ = std::make_shared<Material>();
      defaultMaterial_->name = "Default";
    }
    return defaultMaterial_;
  }
  if (size_t(materialIndex) >= m_.materials.size()) {
    Fail("a primitive names a missing material");
    return nullptr;
  }
  if (materials_.empty()) materials_.resize(m_.materials.size());
  auto& slot = materials_[size_t(materialIndex)];
  if (slot) return slot;

  const tinygltf::Material& g = m_.materials[size_t(materialIndex)];
  const auto& pbr = g.pbrMetallicRoughness;
  if (pbr.baseColorFactor.size() != 4 || g.emissiveFactor.size() != 3 ||
      !Finite(pbr.baseColorFactor) || !Finite(g.emissiveFactor) ||
      !FiniteFloat(pbr.metallicFactor) || !FiniteFloat(pbr.roughnessFactor)) {
    Fail("material " + std::to_string(materialIndex) + " has malformed factors");
    return nullptr;
  }
  auto mat = std::make_shared<Material>();
  mat->name = g.name;
  bool ok = true;
  mat->baseColorTexture = TextureFor(pbr.baseColorTexture.index, ok);
  if (!ok) return nullptr;
  mat->emissiveTexture = TextureFor(g.emissiveTexture.index, ok);
  if (!ok) return nullptr;
  mat->baseColorFactor = {float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                          float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3])};
  mat->emissiveFactor = {float(g.emissiveFactor[0]), float(g.emissiveFactor[1]),
                         float(g.emissiveFactor[2])};
  mat->metallic = Clamp01(float(pbr.metallicFactor));
  mat->roughness = Clamp01(float(pbr.roughnessFactor));
  mat->alphaMode = g.alphaMode == "BLEND"  ? AlphaMode::Blend
                   : g.alphaMode == "MASK" ? AlphaMode::Mask
                                           : AlphaMode::Opaque;
  mat->alphaCutoff = std::isfinite(g.alphaCutoff) ? float(g.alphaCutoff) : 0.5f;
  mat->doubleSided = g.doubleSided;
  // glTF always adds its emissive term; here the keyword switches it, so it follows the factor.
  if (mat->emissiveFactor != Vec3{0, 0, 0}) mat->EnableKeyword(kKeywordEmission);
  slot = mat;
  return slot;
}

std::shared_ptr<const Mesh> Importer::MeshFor(int meshIndex,
                                              std::vector<std::shared_ptr<Material>>& mats) {
  if (meshIndex < 0 || size_t(meshIndex) >= m_.meshes.size()) {
    return NoMesh("a node names a missing mesh");
  }
  if (meshes_.empty()) meshes_.resize(m_.meshes.size());
  MeshEntry& entry = meshes_[size_t(meshIndex)];
  if (entry.done) {
    mats = entry.materials;
    return entry.mesh;
  }
  const tinygltf::Mesh& g = m_.meshes[size_t(meshIndex)];
  auto mesh = std::make_shared<Mesh>();
  mesh->name = g.name;
  for (const tinygltf::Primitive& p : g.primitives) {
    if (p.mode != TINYGLTF_MODE_TRIANGLES) continue;  // points and lines are not drawn
    auto pos = p.attributes.find("POSITION");
    if (pos == p.attributes.end()) return NoMesh("a primitive without positions");
    std::vector<float> f;
    size_t count = 0;
    if (!ReadFloats(pos->second, TINYGLTF_TYPE_VEC3, false, f, count)) return nullptr;
    if (mesh->positions.size() + count > std::numeric_limits<std::uint32_t>::max())
      return NoMesh("a mesh with too many vertices");
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    const bool hadNormals = !mesh->normals.empty() || base == 0;
    const bool hadUvs = !mesh->uvs.empty() || base == 0;
    for (size_t i = 0; i < count; ++i)
      mesh->positions.push_back({-f[i * 3], f[i * 3 + 1], f[i * 3 + 2]});

    auto nrm = p.attributes.find("NORMAL");
    if (nrm != p.attributes.end() && hadNormals) {
      size_t n = 0;
      if (!ReadFloats(nrm->second, TINYGLTF_TYPE_VEC3, false, f, n)) return nullptr;
      if (n != count) return NoMesh("normals and positions differ in count");
      for (size_t i = 0; i < n; ++i)
        mesh->normals.push_back({-f[i * 3], f[i * 3 + 1], f[i * 3 + 2]});
    } else {
      mesh->normals.clear();  // a primitive without normals: the mesh has none
    }
    auto uv = p.attributes.find("TEXCOORD_0");
    if (uv != p.attributes.end() && hadUvs) {
      size_t n = 0;
      if (!ReadFloats(uv->second, TINYGLTF_TYPE_VEC2, true, f, n)) return nullptr;
      if (n != count) return NoMesh("uvs and positions differ in count");
      for (size_t i = 0; i < n; ++i)
        mesh->uvs.push_back({f[i * 2], f[i * 2 + 1]});
    } else {
      mesh->uvs.clear();
    }

    SubMesh sub;
    sub.firstIndex = static_cast<std::uint32_t>(mesh->indices.size());
    if (p.indices >= 0) {
      std::vector<std::uint32_t> idx;
      if (!ReadIndices(p.indices, idx)) return nullptr;
      if (idx.size() % 3 != 0) return NoMesh("a triangle list of the wrong length");
      for (std::uint32_t i : idx) {
        if (i >= count) return NoMesh("an index names a missing vertex");
        mesh->indices.push_back(base + i);
      }
      sub.indexCount = static_cast<std::uint32_t>(idx.size());
    } else {
      if (count % 3 != 0) return NoMesh("a triangle list of the wrong length");
      for (size_t i = 0; i < count; ++i)
        mesh->indices.push_back(base + std::uint32_t(i));
      sub.indexCount = static_cast<std::uint32_t>(count);
    }
    std::shared_ptr<Material> mat = MaterialFor(p.material);
    if (!mat) return nullptr;
    mesh->subMeshes.push_back(sub);
    entry.materials.push_back(std::move(mat));
  }
  if (!mesh->IsConsistent())
    return NoMesh("mesh " + std::to_string(meshIndex) + " is inconsistent");
  entry.mesh = mesh->subMeshes.empty() ? nullptr : std::shared_ptr<const Mesh>(std::move(mesh));
  entry.done = true;
  mats = entry.materials;
  return entry.mesh;
}

bool ReadVec3(const tinygltf::Value& v, Vec3& out) {
  if (!v.IsArray() || v.ArrayLen() != 3) return false;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    const tinygltf::Value& e = v.Get(i);
    if (!e.IsNumber() || !FiniteFloat(e.GetNumberAsDouble())) return false;
    c[i] = e.GetNumberAsDouble();
  }
  out = {float(c[0]), float(c[1]), float(c[2])};
  return true;
}

// glTF matrices are column-major, right-handed; the result is the engine's left-handed pose.
bool DecomposeMatrix(const std::vector<double>& m, Transform& t) {
  if (m.size() != 16 || !Finite(m)) return false;
  auto col = [&](size_t c) {
    return Vec3{float(m[c * 4]), float(m[c * 4 + 1]), float(m[c * 4 + 2])};
  };
  Vec3 c0 = col(0), c1 = col(1), c2 = col(2);
  Vec3 s{c0.Length(), c1.Length(), c2.Length()};
  if (!Finite(s)) return false;
  if (Vec3::Dot(Vec3::Cross(c0, c1), c2) < 0) s.x = -s.x;
  if (s.x == 0 || s.y == 0 || s.z == 0) return false;
  c0 = c0 / s.x;
  c1 = c1 / s.y;
  c2 = c2 / s.z;
  // Rotation matrix columns c0 c1 c2 to a quaternion.
  float m00 = c0.x, m10 = c0.y, m20 = c0.z, m01 = c1.x, m11 = c1.y, m21 = c1.z, m02 = c2.x,
        m12 = c2.y, m22 = c2.z;
  float tr = m00 + m11 + m22;
  Quat q;
  if (tr > 0) {
    float k = std::sqrt(tr + 1.0f) * 2;
    q = {(m21 - m12) / k, (m02 - m20) / k, (m10 - m01) / k, 0.25f * k};
  } else if (m00 > m11 && m00 > m22) {
    float k = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * k, (m01 + m10) / k, (m02 + m20) / k, (m21 - m12) / k};
  } else if (m11 > m22) {
    float k = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / k, 0.25f * k, (m12 + m21) / k, (m02 - m20) / k};
  } else {
    float k = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / k, (m12 + m21) / k, 0.25f * k, (m10 - m01) / k};
  }
  q = q.Normalized();
  if (!Finite(s) || !Finite(Vec3{q.x, q.y, q.z}) || !std::isfinite(q.w)) return false;
  t.localPosition = {-float(m[12]), float(m[13]), float(m[14])};
  t.localRotation = {q.x, -q.y, -q.z, q.w};
  t.localScale = s;
  return true;
}

bool Importer::BuildNode(int index, SceneObject& object) {
  const tinygltf::Node& n = m_.nodes[size_t(index)];
  const std::string where = "node " + std::to_string(index);
  Transform& t = object.transform;
  if (!n.matrix.empty()) {
    if (!DecomposeMatrix(n.matrix, t)) return Fail(where + " has a malformed matrix");
  } else {
    if (!n.translation.empty()) {
      if (n.translation.size() != 3 || !Finite(n.translation))
        return Fail(where + " has a malformed translation");
      t.localPosition = {-float(n.translation[0]), float(n.translation[1]),
                         float(n.translation[2])};
    }
    if (!n.rotation.empty()) {
      if (n.rotation.size() != 4 || !Finite(n.rotation))
        return Fail(where + " has a malformed rotation");
      // Mirroring x turns the rotation about (x, y, z) by a into one about (x, -y, -z) by a.
      t.localRotation = Quat{float(n.rotation[0]), -float(n.rotation[1]), -float(n.rotation[2]),
                             float(n.rotation[3])}
                            .Normalized();
      // Components near float's limit overflow the length and normalise to zero.
      const Quat& q = t.localRotation;
      if (std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) > 1e-3f)
        return Fail(where + " has a malformed rotation");
    }
    if (!n.scale.empty()) {
      if (n.scale.size() != 3 || !Finite(n.scale)) return Fail(where + " has a malformed scale");
      t.localScale = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
    }
  }

  if (n.mesh >= 0) {
    std::vector<std::shared_ptr<Material>> mats;
    std::shared_ptr<const Mesh> mesh = MeshFor(n.mesh, mats);
    if (!error_.empty()) return false;
    if (mesh) {
      auto* r = object.AddComponent<MeshRenderer>();
      r->mesh = std::move(mesh);
      r->SetSharedMaterials(std::move(mats));
    }
  } else if (n.mesh < -1) {
    return Fail(where + " names a missing mesh");
  }

  const tinygltf::Value& extras = n.extras;
  if (extras.IsObject()) {
    if (extras.Has("box")) {
      const tinygltf::Value& box = extras.Get("box");
      Vec3 size, center;
      if (!box.IsObject() || !ReadVec3(box.Get("size"), size) ||
          (box.Has("center") && !ReadVec3(box.Get("center"), center)) || size.x < 0 || size.y < 0 ||
          size.z < 0)
        return Fail(where + " has a malformed extras.box");
      auto* b = object.AddComponent<BoxVolume>();
      b->size = size;
      b->center = {-center.x, center.y, center.z};
    }
    if (extras.Has("video")) {
      const tinygltf::Value& video = extras.Get("video");
      auto* v = object.AddComponent<VideoPlayer>();
      if (video.IsObject()) {
        if (video.Get("clip").IsString()) v->clip = video.Get("clip").Get<std::string>();
        if (video.Get("loop").IsBool()) v->isLooping = video.Get("loop").Get<bool>();
      } else if (!video.IsBool() || !video.Get<bool>()) {
        return Fail(where + " has a malformed extras.video");
      }
    }
    if (extras.Has("shown")) {
      const tinygltf::Value& shown = extras.Get("shown");
      if (!shown.IsBool()) return Fail(where + " has a malformed extras.shown");
      object.SetActive(shown.Get<bool>());
    }
  }
  return true;
}

std::unique_ptr<SceneObject> Importer::BuildTemplate(int root) {
  auto top = SceneObject::CreateTemplate(m_.nodes[size_t(root)].name);
  // Iterative, children in their stored order; the depth is bounded by CheckNodes.
  std::vector<std::pair<int, SceneObject*>> stack{{root, top.get()}};
  while (!stack.empty()) {
    auto [index, object] = stack.back();
    stack.pop_back();
    if (!BuildNode(index, *object)) return nullptr;
    const auto& kids = m_.nodes[size_t(index)].children;
    std::vector<std::pair<int, SceneObject*>> made;
    made.reserve(kids.size());
    for (int c : kids)
      made.emplace_back(c, object->CreateChild(m_.nodes[size_t(c)].name));
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      stack.push_back(*it);
  }
  return top;
}

std::unique_ptr<ContentPackage> Importer::Run(std::string& error) {
  std::vector<int> roots;
  auto fail = [&]() -> std::unique_ptr<ContentPackage> {
    error = error_;
    return nullptr;
  };
  if (!CheckTopLevel() || !CheckBuffers() || !CheckBufferViews() || !DecodeImages() ||
      !CheckNodes(roots))
    return fail();
  auto package = std::make_unique<ContentPackage>();
  for (int r : roots) {
    std::unique_ptr<SceneObject> t = BuildTemplate(r);
    if (!t) return fail();
    package->AddTemplate(std::move(t));
  }
  std::size_t bytes = imageBytes_;
  for (const MeshEntry& e : meshes_)
    if (e.mesh) bytes += e.mesh->ByteSize();
  // What the templates draw: the meshes built for their nodes and the textures of the
  // materials those meshes use, each once.
  std::vector<std::shared_ptr<Texture>> textures;
  std::vector<std::shared_ptr<const Mesh>> meshes;
  auto addTexture = [&](const std::shared_ptr<Texture>& t) {
    if (t && std::find(textures.begin(), textures.end(), t) == textures.end())
      textures.push_back(t);
  };
  for (const MeshEntry& e : meshes_) {
    if (!e.mesh) continue;
    meshes.push_back(e.mesh);
    for (const std::shared_ptr<Material>& m : e.materials) {
      addTexture(m->baseColorTexture);
      addTexture(m->emissiveTexture);
    }
  }
  package->SetDrawnResources(textures, meshes);
  package->AddResourceBytes(bytes);
  package->SetImageBytes(imageBytes_);
  return package;
}

// A GLB of exactly header + JSON [+ BIN], for a container that held more (unknown chunks,
// bytes after its declared length).
std::vector<std::uint8_t> Canonical(const GlbChunks& c) {
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(std::uint8_t(v >> (8 * i)));
  };
  const size_t total = 12 + 8 + c.json.size() + (c.bin.empty() ? 0 : 8 + c.bin.size());
  out.reserve(total);
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(2);
  put32(std::uint32_t(total));
  put32(std::uint32_t(c.json.size()));
  put32(0x4E4F534A);
  out.insert(out.end(), c.json.begin(), c.json.end());
  if (!c.bin.empty()) {
    put32(std::uint32_t(c.bin.size()));
    put32(0x004E4942);
    out.insert(out.end(), c.bin.begin(), c.bin.end());
  }
  return out;
}

}  // namespace

PackageParseResult ParsePackage(std::span<const std::uint8_t> bytes,
                                const ContentOptions& options) {
  PackageParseResult result;
  if (bytes.size() > options.maxPackageBytes ||
      bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    result.error = "package of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                   std::to_string(options.maxPackageBytes);
    return result;
  }
  GlbChunks chunks = ReadGlbContainer(bytes, options.json);
  if (!chunks.ok()) {
    result.error = chunks.error;
    return result;
  }
  std::vector<std::uint8_t> rebuilt;
  std::span<const std::uint8_t> glb = bytes;
  if (!chunks.canonical) {
    rebuilt = Canonical(chunks);
    glb = rebuilt;
    chunks = ReadGlbContainer(glb, options.json);
    if (!chunks.ok()) {
      result.error = chunks.error;
      return result;
    }
  }

  ReaderContext reader;
  tinygltf::Model model;
  try {
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&RefuseExists, &KeepPath, &RefuseRead, &RefuseWrite, &reader});
    loader.SetImageLoader(&KeepImageBytes, nullptr);
    std::string err, warn;
    bool ok = loader.LoadBinaryFromMemory(&model, &err, &warn, glb.data(),
                                          static_cast<unsigned int>(glb.size()), "",
                                          tinygltf::REQUIRE_VERSION);
    result.fileSystemRequests = reader.fileSystemRequests;
    if (!ok) {
      while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
        err.pop_back();
      result.error = err.empty() ? "the glTF reader refused the package" : err;
      return result;
    }
  } catch (const std::exception& e) {
    result.fileSystemRequests = reader.fileSystemRequests;
    result.error = std::string("the glTF reader failed: ") + e.what();
    return result;
  }
  if (reader.fileSystemRequests > 0) {
    result.error = "the package names external files";
    return result;
  }

  try {
    Importer importer(model, chunks.bin, options);
    result.package = importer.Run(result.error);
  } catch (const std::bad_alloc&) {
    result.package.reset();
    result.error = "out of memory while building the templates";
  }
  return result;
}

}  // namespace tvar::host
