#pragma once
// A screen rectangle by its corners, for the draw-list passes that reason about which items
// cover which (UiOcclusion, UiDimFold). Empty when it has no area.

#include <algorithm>

#include "host/render/UiDrawList.h"

namespace tvar::host {

struct UiArea {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  static UiArea Of(const PixelRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
  bool Empty() const { return !(x1 > x0 && y1 > y0); }
  float Size() const { return Empty() ? 0 : (x1 - x0) * (y1 - y0); }
  bool Contains(const UiArea& a) const {
    return a.x0 >= x0 && a.y0 >= y0 && a.x1 <= x1 && a.y1 <= y1;
  }
  bool Overlaps(const UiArea& a) const { return a.x0 < x1 && x0 < a.x1 && a.y0 < y1 && y0 < a.y1; }
  UiArea Cut(const UiArea& a) const {
    return {std::max(x0, a.x0), std::max(y0, a.y0), std::min(x1, a.x1), std::min(y1, a.y1)};
  }
};

// The part of the screen that the item may paint by its rectangle: cut to its clip when
// clipped.
inline UiArea DrawnArea(const UiDrawItem& item) {
  const UiArea a = UiArea::Of(item.rect);
  return item.clipped ? a.Cut(UiArea::Of(item.clip)) : a;
}

}  // namespace tvar::host
