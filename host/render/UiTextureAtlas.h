#pragma once
// The UI's textures packed into the layers of one array texture, so that a UI draw samples one
// texture with one lookup per fragment whatever mix of sprites, thumbnails, glyphs and plain
// colour it draws, and a catalogue of cards stays one draw call.
//
// GL-free: placement, the uploads due and the opaque flags are decided here; the renderer
// performs the uploads (UploadWithBorder) into its array texture of kLayers layers of
// kLayerSize x kLayerSize RGBA8 texels.
//
// - Glyph pages of the glyph atlas (kLayerSize square) each take one of the top kGlyphLayers
//   layers, mirrored as white with the coverage as alpha; glyphs of further pages are not
//   drawn (GlyphLayer answers -1).
// - Textures of at most kMaxPacked texels a side with CPU pixels are shelf-packed into the
//   other layers, each inside a border of one texel copied from its edge, so that linear
//   filtering at a texture's edge reads its own edge as clamping would, never a neighbour.
//   A larger one, up to kLayerSize a side (a sprite sheet), takes an empty layer of its own at
//   the layer's corner, where the layer's own edge clamps it.
//   A texture whose version moves on is uploaded again in place (or re-packed at a new size).
// - A 4 x 4 white block gives plain colour its texel.
// - Everything else (render textures, pictures larger than a layer) draws alone.
//
// - For a packed texture with translucent texels, a coarse map of where its texels are all
//   opaque (cells of kOpaqueCell texels a side), so that the opaque parts of a sprite (the
//   centre and edges of a rounded panel's nine-slice) can be drawn as opaque (OpaqueIn).
//
// When the packing layers are full, Reset() drops the packed textures so that the frame's own
// textures can be packed again; textures packed once and no longer drawn are dropped that way.
//
// Thread: the renderer's.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Texture.h"

namespace tvar::host {

// A packed texture's place: its layer and its texels' corners in the layer, 0 to 1, (u0, v0)
// at its top left as for any texture. opaque: every texel has alpha 255.
struct AtlasSpot {
  int layer = -1;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  bool opaque = false;
};

class UiTextureAtlas {
 public:
  static constexpr int kLayerSize = 1024;
  static constexpr int kLayers = 8;
  static constexpr int kMaxPacked = 512;
  // The top layers are kept for glyph pages, the rest are packed.
  static constexpr int kGlyphLayers = 2;

  enum class Placed { Packed, Alone, Full };
  // Packs the texture on first use (or when its size changed), queues its upload when new or
  // when its version moved on, and marks it used in `frame`. Full: no room left.
  Placed Place(const Texture& t, std::uint64_t frame);
  // The place of a texture that Place packed (layer -1 otherwise).
  AtlasSpot Spot(const Texture& t) const;
  // Whether every texel that linear filtering reads for texture coordinates within
  // [u0, u1] x [v0, v1] (the texture's own, 0 to 1, (0, 0) at its top left; either order) has
  // alpha 255. Conservative: a cell with any translucent texel counts as translucent, and the
  // rectangle reaches one texel further on each side. False for a texture Place did not pack.
  bool OpaqueIn(const Texture& t, float u0, float v0, float u1, float v1) const;
  static constexpr int kOpaqueCell = 8;
  // The white block: plain colour samples its centre.
  AtlasSpot White();
  // The layer of a glyph page; -1 past the glyph layers.
  static int GlyphLayer(size_t page) {
    return page < kGlyphLayers ? kLayers - 1 - static_cast<int>(page) : -1;
  }
  // Drops every packed texture; true when some were not used in `frame`, so that packing the
  // frame's textures again can find room.
  bool Reset(std::uint64_t frame);

  struct Upload {
    const Texture* texture;  // null: the white block (kWhite texels a side, border included)
    int layer, x, y;         // where the texture's first texel goes (its border is one out)
  };
  static constexpr int kWhite = 4;
  // The uploads queued since the last call; the textures must still be alive.
  std::vector<Upload> TakeUploads();
  // The texture's pixels with a one-texel border copied from its edges, (w + 2) x (h + 2).
  static void WithBorder(const Texture& t, std::vector<std::uint8_t>& out);

  size_t PackedCount() const { return entries_.size(); }

 private:
  struct Entry {
    const Texture* owner = nullptr;
    int layer = 0, x = 0, y = 0, width = 0, height = 0;
    std::uint64_t version = 0, lastUsed = 0;
    bool opaque = false;
    // Not wholly opaque: the summed-area table of translucent cells, (cellsX + 1) x
    // (cellsY + 1), so that any rectangle of cells is counted in four reads.
    int cellsX = 0, cellsY = 0;
    std::vector<std::uint32_t> translucentCells;
  };
  static void MapTranslucentCells(const Texture& t, Entry& e);
  struct Shelves {
    int x = 0, y = 0, height = 0;
  };
  bool Allocate(int w, int h, int& layer, int& x, int& y);
  AtlasSpot SpotOf(const Entry& e) const;

  std::unordered_map<std::uint64_t, Entry> entries_;  // by Texture::uiAtlasId
  std::uint64_t nextId_ = 1;
  Shelves shelves_[kLayers - kGlyphLayers];
  bool haveWhite_ = false;
  Entry white_;
  std::vector<Upload> uploads_;
};

}  // namespace tvar::host
