#pragma once
// Glyph atlas: glyph coverage bitmaps packed into square single-channel pages by shelves.
// GL-free; the renderer uploads the rows of a page that changed (DirtyRows) before drawing.
// A page that fills up is closed and a new one opened; pages are never repacked, so an
// AtlasGlyph stays valid for the atlas's lifetime.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/render/FontLibrary.h"
#include "host/render/TextLayout.h"

namespace tvar::host {

struct AtlasGlyph {
  std::uint32_t page = 0;
  int x = 0, y = 0, width = 0, height = 0;  // texels, origin top-left of the page
};

struct AtlasPage {
  std::vector<std::uint8_t> pixels;  // size x size, rows top to bottom
  int dirtyMinY = 0;                 // rows [dirtyMinY, dirtyMaxY) changed since MarkClean
  int dirtyMaxY = 0;
  std::uint32_t gpuHandle = 0;  // renderer-owned
  bool Dirty() const { return dirtyMaxY > dirtyMinY; }
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(int pageSize = 1024, int padding = 1);

  // The glyph's place, inserting its bitmap on first use. Empty bitmaps get a zero rect.
  const AtlasGlyph& Get(const GlyphKey& key, FontLibrary& fonts);
  // Inserts a bitmap under key (no-op if present); a bitmap larger than a page is clipped.
  const AtlasGlyph& Insert(const GlyphKey& key, const GlyphBitmap& bitmap);

  int PageSize() const { return pageSize_; }
  size_t PageCount() const { return pages_.size(); }
  AtlasPage& Page(size_t i) { return pages_[i]; }
  void MarkClean(size_t i) { pages_[i].dirtyMinY = pages_[i].dirtyMaxY = 0; }
  size_t GlyphCount() const { return glyphs_.size(); }

 private:
  struct KeyHash {
    size_t operator()(const GlyphKey& k) const {
      return (static_cast<size_t>(k.face) * 0x9E3779B97F4A7C15ull) ^
             (static_cast<size_t>(k.glyphIndex) << 16) ^ k.pixelSize;
    }
  };
  void OpenPage();

  int pageSize_;
  int padding_;
  std::vector<AtlasPage> pages_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  std::unordered_map<GlyphKey, AtlasGlyph, KeyHash> glyphs_;
};

}  // namespace tvar::host
