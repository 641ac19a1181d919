#pragma once
// Turns a UI draw list into one vertex stream and as few draw batches as the textures allow.
// GL-free, so the geometry and the batching are tested without a context.
//
// Batching: a batch binds up to kSlotsPerBatch textures at once (a sprite atlas, raw images,
// glyph atlas pages) and every vertex names its slot, so items that alternate between an
// image and text still share a batch. A batch ends only when an item needs a texture that does
// not fit in the slots; the draw-call count grows with the number of distinct textures, not
// with the number of items.
//
// Clipping: a clipped item's quads and triangles are cut to its clip rectangle here, texture
// coordinates following the cut, so that the fragment stage never tests or discards (and no
// fragment outside the clip is rasterised at all).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/render/GlyphAtlas.h"
#include "host/render/UiDrawList.h"

namespace tvar::host {

inline constexpr int kSlotsPerBatch = 8;

// One texture of a batch: an engine texture, or a glyph atlas page (alpha only).
struct BatchTexture {
  const Texture* texture = nullptr;
  int atlasPage = -1;
  constexpr bool operator==(const BatchTexture&) const = default;
};

struct UiVertex {
  float x = 0, y = 0;  // screen pixels
  float u = 0, v = 0;
  std::uint8_t rgba[4] = {255, 255, 255, 255};
  std::uint8_t wash[4] = {0, 0, 0, 0};  // added after the texture (UiDrawItem::wash)
  // -1 colour only; 0..7 an RGBA slot; 8..15 the same slot read as coverage (glyphs).
  float tex = -1;
};

struct UiBatch {
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  BatchTexture slots[kSlotsPerBatch];
  int slotCount = 0;
};

class UiBatcher {
 public:
  // Text is skipped when fonts or atlas is null.
  UiBatcher(FontLibrary* fonts, GlyphAtlas* atlas) : fonts_(fonts), atlas_(atlas) {}

  // Starts a new list; frame numbers drive the eviction of cached text layouts.
  void Begin(std::uint64_t frame);
  void Add(const UiDrawItem& item);
  template <class Range>
  void AddAll(const Range& items) {
    for (const auto& it : items)
      Add(it);
  }

  const std::vector<UiVertex>& Vertices() const { return vertices_; }
  const std::vector<std::uint32_t>& Indices() const { return indices_; }
  const std::vector<UiBatch>& Batches() const { return batches_; }
  size_t CachedLayouts() const { return layouts_.size(); }

 private:
  struct Corner {
    float x, y, u, v;
  };
  // Selects the slot for a texture, closing the batch when the slots are full; -1 for none.
  int Slot(const BatchTexture& t);
  void Quad(const UiDrawItem& item, float x0, float y0, float x1, float y1, float ua, float vb,
            float ub, float vt, float tex);
  void Triangle(const UiDrawItem& item, const Corner (&c)[3], float tex);
  void AddImage(const UiDrawItem& item);
  void AddRadial(const UiDrawItem& item, float tex);
  void AddText(const UiDrawItem& item);
  UiVertex Vertex(const UiDrawItem& item, float x, float y, float u, float v, float tex) const;
  // Appends a convex polygon as a fan of triangles (3 to 7 corners: a triangle cut by a
  // rectangle).
  void Fan(const UiDrawItem& item, const Corner* c, int n, float tex);
  const TextLayout& Layout(const UiDrawItem& item);

  FontLibrary* fonts_;
  GlyphAtlas* atlas_;
  std::uint64_t frame_ = 0;
  std::vector<UiVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<UiBatch> batches_;
  struct CachedLayout {
    TextLayout layout;
    std::uint64_t lastUsed = 0;
  };
  std::unordered_map<std::string, CachedLayout> layouts_;
  std::string keyScratch_;
};

}  // namespace tvar::host
