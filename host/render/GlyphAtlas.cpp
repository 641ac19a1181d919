/*
 * Copies a glyph's bitmap into a page once and answers later requests from a map. On a miss,
 * Insert moves one cursor (shelfX_, shelfY_, shelfHeight_) right along a shelf, down to the next,
 * then to a new page. The cursor belongs to the last page; earlier ones get no more glyphs.
 */
#include "host/render/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace tvar::host {

GlyphAtlas::GlyphAtlas(int pageSize, int padding)
    : pageSize_(std::max(pageSize, 16)), padding_(std::max(padding, 0)) {}

void GlyphAtlas::OpenPage() {
  AtlasPage p;
  p.pixels.assign(static_cast<size_t>(pageSize_) * pageSize_, 0);
  pages_.push_back(std::move(p));
  shelfX_ = shelfY_ = shelfHeight_ = 0;
}

const AtlasGlyph& GlyphAtlas::Get(const GlyphKey& key, FontLibrary& fonts) {
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  return Insert(key, fonts.Bitmap(key));
}

const AtlasGlyph& GlyphAtlas::Insert(const GlyphKey& key, const GlyphBitmap& bm) {
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  AtlasGlyph g;
  const int w = std::min(bm.width, pageSize_ - 2 * padding_);
  const int h = std::min(bm.height, pageSize_ - 2 * padding_);
  // An empty glyph is remembered too, so its bitmap is not asked for again.
  if (w <= 0 || h <= 0) return glyphs_.emplace(key, g).first->second;
  if (pages_.empty()) OpenPage();
  // At page size 1024 and padding 1, a glyph 20 wide takes 22 texels: it fits at shelfX_ 1002 and
  // wraps at 1003.
  if (shelfX_ + w + 2 * padding_ > pageSize_) {  // next shelf
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (shelfY_ + h + 2 * padding_ > pageSize_) OpenPage();
  // Taken after OpenPage, whose push_back can move the pages.
  AtlasPage& page = pages_.back();
  g.page = static_cast<std::uint32_t>(pages_.size() - 1);
  g.x = shelfX_ + padding_;
  g.y = shelfY_ + padding_;
  g.width = w;
  g.height = h;
  for (int row = 0; row < h; ++row)
    std::memcpy(&page.pixels[static_cast<size_t>(g.y + row) * pageSize_ + g.x],
                &bm.coverage[static_cast<size_t>(row) * bm.width], static_cast<size_t>(w));
  if (!page.Dirty()) {
    page.dirtyMinY = g.y;
    page.dirtyMaxY = g.y + h;
  } else {
    page.dirtyMinY = std::min(page.dirtyMinY, g.y);
    page.dirtyMaxY = std::max(page.dirtyMaxY, g.y + h);
  }
  shelfX_ += w + 2 * padding_;
  shelfHeight_ = std::max(shelfHeight_, h + 2 * padding_);
  return glyphs_.emplace(key, g).first->second;
}

}  // namespace tvar::host
