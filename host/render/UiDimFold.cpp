#include "host/render/UiDimFold.h"

#include <algorithm>
#include <array>

#include "host/render/UiArea.h"
#include "host/render/UiOcclusion.h"

namespace tvar::host {

namespace {

// The part of the screen that the item may paint: its rectangle (a text's grown by its font
// size), cut to its clip and to the screen.
UiArea Visible(const UiDrawItem& item, const UiArea& screen) {
  UiArea a = UiArea::Of(item.rect);
  if (item.kind == UiDrawItem::Kind::Text) {
    const float g = std::max(item.fontSize, 0.0f);
    a = {a.x0 - g, a.y0 - g, a.x1 + g, a.y1 + g};
  }
  if (item.clipped) a = a.Cut(UiArea::Of(item.clip));
  return a.Cut(screen);
}

// The dim laid over the item: its colour times what shows through, its wash likewise plus the
// dim's own part.
UiDrawItem Folded(UiDrawItem item, const DrawColor& dim) {
  const float keep = 1 - dim.a;
  item.color.r *= keep;
  item.color.g *= keep;
  item.color.b *= keep;
  item.wash.r = item.wash.r * keep + dim.r * dim.a;
  item.wash.g = item.wash.g * keep + dim.g * dim.a;
  item.wash.b = item.wash.b * keep + dim.b * dim.a;
  return item;
}

// The item drawn only inside `area` (and its own clip); false when nothing of it is left.
bool ClipTo(UiDrawItem& item, UiArea area) {
  if (item.clipped) area = area.Cut(UiArea::Of(item.clip));
  if (area.Empty()) return false;
  item.clipped = true;
  item.clip = {area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0};
  return true;
}

// The items of [first, last), each folded, left alone or split along the dim's edge.
std::vector<UiDrawItem> FoldRange(const std::vector<UiDrawItem>& items, std::size_t first,
                                  std::size_t last, const UiDrawItem& dimItem, const UiArea& dim,
                                  const UiArea& screen) {
  // The screen around the dim: below, above, left and right of it.
  const std::array<UiArea, 4> around = {UiArea{screen.x0, screen.y0, screen.x1, dim.y0},
                                        UiArea{screen.x0, dim.y1, screen.x1, screen.y1},
                                        UiArea{screen.x0, dim.y0, dim.x0, dim.y1},
                                        UiArea{dim.x1, dim.y0, screen.x1, dim.y1}};
  std::vector<UiDrawItem> out;
  out.reserve(last - first + 4);
  for (std::size_t j = first; j < last; ++j) {
    const UiDrawItem& item = items[j];
    const UiArea v = Visible(item, screen);
    if (v.Empty() || !dim.Overlaps(v)) {
      out.push_back(item);
    } else if (dim.Contains(v)) {
      out.push_back(Folded(item, dimItem.color));
    } else {
      // Across the edge: the copies cover disjoint parts of the screen, so their order among
      // themselves does not matter.
      UiDrawItem inside = Folded(item, dimItem.color);
      if (ClipTo(inside, dim)) out.push_back(inside);
      for (const UiArea& a : around) {
        UiDrawItem outside = item;
        if (a.Overlaps(v) && ClipTo(outside, a)) out.push_back(outside);
      }
    }
  }
  return out;
}

}  // namespace

bool IsPlainDim(const UiDrawItem& item) {
  return item.kind == UiDrawItem::Kind::Image && item.texture == nullptr &&
         item.fill == ImageFill::None && item.color.a > 0 && item.color.a < 1;
}

std::size_t FoldScreenDims(std::vector<UiDrawItem>& items, const PixelRect& screenRect) {
  const UiArea screen = UiArea::Of(screenRect);
  std::size_t folded = 0;
  // Bottom up: a dim over a dim folds into items that the lower one has folded already.
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!IsPlainDim(items[k])) continue;
    const UiArea dim = Visible(items[k], screen);
    if (dim.Empty()) continue;
    // The nearest plain opaque item under the dim's whole visible area.
    std::size_t base = k;
    for (std::size_t j = k; j-- > 0;) {
      if (IsOpaqueCover(items[j]) && Visible(items[j], screen).Contains(dim)) {
        base = j;
        break;
      }
    }
    if (base == k) continue;
    std::vector<UiDrawItem> mid = FoldRange(items, base, k, items[k], dim, screen);
    const auto at = items.begin() + static_cast<std::ptrdiff_t>(base);
    items.erase(at, items.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(base), mid.begin(), mid.end());
    k = base + mid.size() - 1;  // the loop goes on after the folded items
    ++folded;
  }
  return folded;
}

}  // namespace tvar::host
