/*
 * Builds a binary glTF 2.0 file in memory, and separately encodes raw RGBA pixels as PNG. Each add
 * call appends its bytes to one shared buffer, its description to a JSON list, or both, and those
 * that return an int give the entry's index in its list. Callers pass these indices on to later
 * calls, so a texture comes before the material that uses it, a material before its mesh, and a
 * child node before its parent. Finish() joins the lists into one document and hands it with the
 * buffer to AssembleGlb(), which lays out the container.
 */
#include "tools/pack/GlbWriter.h"

#include <png.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tvar::pack {

using Json = nlohmann::ordered_json;

namespace {

constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;

Json Array3(const Float3& v) {
  return Json::array({v[0], v[1], v[2]});
}
Json Array3(const Double3& v) {
  return Json::array({v[0], v[1], v[2]});
}

}  // namespace

struct GlbWriter::Impl {
  // The single binary buffer; every view points into it as buffer 0.
  std::vector<std::uint8_t> bin;
  Json bufferViews = Json::array();
  Json accessors = Json::array();
  Json meshes = Json::array();
  Json images = Json::array();
  Json textures = Json::array();
  Json materials = Json::array();
  Json nodes = Json::array();
  Json roots = Json::array();

  // Appends bytes at a 4-byte boundary and returns the new buffer view's index.
  int View(const void* data, size_t size, int target) {
    // Float data must start at a multiple of 4. With 6 bytes stored, two zeros are added and the
    // view starts at 8; the padding belongs to no view's byteLength.
    while (bin.size() % 4)
      bin.push_back(0);
    Json v = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
    // Zero means no target, as for image bytes, which are neither vertex nor index data.
    if (target) v["target"] = target;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bin.insert(bin.end(), p, p + size);
    bufferViews.push_back(v);
    return int(bufferViews.size() - 1);
  }

  // The accessor starts at the beginning of its view and no stride is written, so elements must be
  // tightly packed. A null min or max is left out.
  int Accessor(int view, int componentType, size_t count, const char* type,
               const Json& min = nullptr, const Json& max = nullptr) {
    Json a = {
        {"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
    if (!min.is_null()) a["min"] = min;
    if (!max.is_null()) a["max"] = max;
    accessors.push_back(a);
    return int(accessors.size() - 1);
  }
};

GlbWriter::GlbWriter() : impl_(std::make_unique<Impl>()) {}
GlbWriter::~GlbWriter() = default;

int GlbWriter::AddMesh(const MeshData& mesh) {
  Impl& w = *impl_;
  // Starting from the first point rather than zero keeps the bounds tight for a mesh away from the
  // origin. glTF requires these bounds on POSITION.
  Float3 lo = mesh.positions.empty() ? Float3{0, 0, 0} : mesh.positions[0];
  Float3 hi = lo;
  for (const Float3& p : mesh.positions)
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  Json attributes = Json::object();
  int pv = w.View(mesh.positions.data(), mesh.positions.size() * sizeof(Float3), kArrayBuffer);
  attributes["POSITION"] =
      w.Accessor(pv, kFloat, mesh.positions.size(), "VEC3", Array3(lo), Array3(hi));
  if (!mesh.normals.empty()) {
    int nv = w.View(mesh.normals.data(), mesh.normals.size() * sizeof(Float3), kArrayBuffer);
    attributes["NORMAL"] = w.Accessor(nv, kFloat, mesh.normals.size(), "VEC3");
  }
  if (!mesh.uvs.empty()) {
    int uv = w.View(mesh.uvs.data(), mesh.uvs.size() * sizeof(Float2), kArrayBuffer);
    attributes["TEXCOORD_0"] = w.Accessor(uv, kFloat, mesh.uvs.size(), "VEC2");
  }
  // Indices are stored as 16 bits, which limits how many vertices one mesh can address.
  int iv =
      w.View(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint16_t), kElementArrayBuffer);
  Json primitive = {{"attributes", attributes},
                    {"indices", w.Accessor(iv, kUnsignedShort, mesh.indices.size(), "SCALAR")}};
  if (mesh.material >= 0) primitive["material"] = mesh.material;
  w.meshes.push_back({{"name", mesh.name}, {"primitives", Json::array({primitive})}});
  return int(w.meshes.size() - 1);
}

// Stores the encoded bytes unchanged. Each call adds one image and one texture, so the two lists
// stay in step.
int GlbWriter::AddImageTexture(std::string name, std::span<const std::uint8_t> encoded,
                               std::string_view mimeType) {
  Impl& w = *impl_;
  int view = w.View(encoded.data(), encoded.size(), 0);
  w.images.push_back({{"name", name}, {"bufferView", view}, {"mimeType", mimeType}});
  w.textures.push_back({{"source", w.images.size() - 1}});
  return int(w.textures.size() - 1);
}

int GlbWriter::AddMaterial(const MaterialData& m) {
  Json pbr = {{"baseColorFactor",
               Json::array({m.baseColor[0], m.baseColor[1], m.baseColor[2], m.baseColor[3]})},
              {"metallicFactor", m.metallic},
              {"roughnessFactor", m.roughness}};
  // A negative index means no texture.
  if (m.baseColorTexture >= 0) pbr["baseColorTexture"] = {{"index", m.baseColorTexture}};
  Json mat = {{"name", m.name}, {"pbrMetallicRoughness", pbr}};
  if (m.emissive != Double3{0, 0, 0}) mat["emissiveFactor"] = Array3(m.emissive);
  if (m.emissiveTexture >= 0) mat["emissiveTexture"] = {{"index", m.emissiveTexture}};
  impl_->materials.push_back(mat);
  return int(impl_->materials.size() - 1);
}

int GlbWriter::AddNode(const NodeData& n) {
  Json node = {{"name", n.name}};
  // Transforms equal to the glTF defaults are omitted; readers assume them.
  if (n.translation != Double3{0, 0, 0}) node["translation"] = Array3(n.translation);
  if (n.scale != Double3{1, 1, 1}) node["scale"] = Array3(n.scale);
  if (n.mesh >= 0) node["mesh"] = n.mesh;
  if (!n.children.empty()) node["children"] = n.children;
  // Malformed JSON throws here, before the node is added, so the node list stays unchanged.
  if (!n.extrasJson.empty()) node["extras"] = Json::parse(n.extrasJson);
  impl_->nodes.push_back(node);
  return int(impl_->nodes.size() - 1);
}

void GlbWriter::AddRoot(int node) {
  impl_->roots.push_back(node);
}

// Apart from padding the buffer, this leaves the collected state in place. Serialising throws if a
// string is not valid UTF-8.
std::vector<std::uint8_t> GlbWriter::Finish() {
  Impl& w = *impl_;
  while (w.bin.size() % 4)
    w.bin.push_back(0);
  Json doc = {{"asset", {{"version", "2.0"}, {"generator", "tvar-pack"}}},
              {"scene", 0},
              {"scenes", Json::array({{{"nodes", w.roots}}})},
              {"nodes", w.nodes}};
  // glTF does not allow these lists to be present but empty.
  if (!w.meshes.empty()) doc["meshes"] = w.meshes;
  if (!w.materials.empty()) doc["materials"] = w.materials;
  if (!w.textures.empty()) doc["textures"] = w.textures;
  if (!w.images.empty()) doc["images"] = w.images;
  if (!w.accessors.empty()) doc["accessors"] = w.accessors;
  if (!w.bufferViews.empty()) doc["bufferViews"] = w.bufferViews;
  // A buffer without a URI refers to the container's binary chunk.
  if (!w.bin.empty()) doc["buffers"] = Json::array({{{"byteLength", w.bin.size()}}});
  std::string json = doc.dump();
  return AssembleGlb(json, w.bin);
}

std::vector<std::uint8_t> AssembleGlb(std::string_view json, std::span<const std::uint8_t> bin) {
  std::vector<std::uint8_t> out;
  // Shifting writes little-endian, as GLB demands, whatever the host's byte order.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(std::uint8_t(v >> (8 * i)));
  };
  const size_t jsonPadded = (json.size() + 3) / 4 * 4;
  const size_t binPadded = (bin.size() + 3) / 4 * 4;
  // A 12-byte file header, then 8 bytes of header per chunk. For 5 bytes of JSON and 6 of binary,
  // both pad to 8 and the total is 12 + 8 + 8 + 8 + 8 = 44.
  const size_t total = 12 + 8 + jsonPadded + (bin.empty() ? 0 : 8 + binPadded);
  out.reserve(total);
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put32(2);
  put32(std::uint32_t(total));
  put32(std::uint32_t(jsonPadded));
  put32(0x4E4F534A);
  out.insert(out.end(), json.begin(), json.end());
  // JSON is padded with spaces so that it still parses; 20 is the file header plus the first chunk
  // header.
  out.resize(20 + jsonPadded, ' ');
  if (!bin.empty()) {
    put32(std::uint32_t(binPadded));
    put32(0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end());
    out.resize(total, 0);
  }
  return out;
}

std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
  // Widening before multiplying avoids int overflow. A 2 by 2 image needs exactly 16 bytes.
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4)
    throw std::invalid_argument("EncodePng: pixel count does not match the size");
  png_image image;
  // libpng requires the struct to be zeroed, with the version set, before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer, libpng only reports the size needed; the second call writes. A row stride
  // of 0 means rows without gaps.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("EncodePng: ") + image.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("EncodePng: ") + image.message);
  // The second call sets size to the bytes written, so any excess is cut off.
  out.resize(size);
  return out;
}

}  // namespace tvar::pack
