#pragma once
// Writes binary glTF 2.0 content packages. Everything goes into one file: one buffer in the
// BIN chunk, images embedded through buffer views. Output is deterministic: the same calls
// give the same bytes (members in a fixed order, numbers written the shortest way that reads
// back exactly, no time stamps).
//
// Coordinates are glTF's: right-handed, y up, the front of a model facing +z, metres.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvar::pack {

using Float3 = std::array<float, 3>;
using Float2 = std::array<float, 2>;
using Double3 = std::array<double, 3>;

struct MeshData {
  std::string name;
  std::vector<Float3> positions;
  std::vector<Float3> normals;  // empty or one per position
  std::vector<Float2> uvs;      // empty or one per position
  std::vector<std::uint16_t> indices;
  int material = -1;
};

struct MaterialData {
  std::string name;
  std::array<double, 4> baseColor{1, 1, 1, 1};
  int baseColorTexture = -1;  // a texture index
  Double3 emissive{0, 0, 0};
  int emissiveTexture = -1;
  double metallic = 0;
  double roughness = 1;
};

struct NodeData {
  std::string name;
  Double3 translation{0, 0, 0};
  Double3 scale{1, 1, 1};
  int mesh = -1;
  std::vector<int> children;
  std::string extrasJson;  // a JSON object as text, or empty
};

class GlbWriter {
 public:
  GlbWriter();
  ~GlbWriter();
  GlbWriter(const GlbWriter&) = delete;
  GlbWriter& operator=(const GlbWriter&) = delete;

  int AddMesh(const MeshData& mesh);
  // An image stored in the buffer as it is (PNG or JPEG bytes) and a texture that samples it.
  int AddImageTexture(std::string name, std::span<const std::uint8_t> encoded,
                      std::string_view mimeType);
  int AddMaterial(const MaterialData& material);
  int AddNode(const NodeData& node);
  // A root of the package's scene: one object template per root.
  void AddRoot(int node);

  // The finished file. The writer can be used once.
  std::vector<std::uint8_t> Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A GLB of this JSON text and BIN chunk (empty: none), each padded as the format requires
// (JSON with spaces, BIN with zeros). For tests that need to write any JSON they like.
std::vector<std::uint8_t> AssembleGlb(std::string_view json, std::span<const std::uint8_t> bin);

// RGBA8 pixels, rows top to bottom, as a PNG file. Deterministic.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);
// Encodes RGBA8 rows as a baseline JPEG (alpha dropped) at the given quality, 1 to 100: the
// form for photo-like pictures, which decode several times faster than as PNG at a fraction
// of the size. Throws std::invalid_argument on a pixel count that does not match.
std::vector<std::uint8_t> EncodeJpeg(int width, int height, std::span<const std::uint8_t> rgba,
                                     int quality = 92);

}  // namespace tvar::pack
