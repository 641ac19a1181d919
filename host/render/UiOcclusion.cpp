#include "host/render/UiOcclusion.h"

#include <algorithm>
#include <array>

#include "host/render/UiArea.h"

namespace tvar::host {

bool IsOpaqueCover(const UiDrawItem& item) {
  return item.kind == UiDrawItem::Kind::Image && item.texture == nullptr && item.color.a >= 1.0f &&
         item.fill == ImageFill::None && !DrawnArea(item).Empty();
}

namespace {

// A textured image's stand-in: one pixel (or less) of its drawn area, under the same cover.
UiDrawItem StandIn(const UiDrawItem& item, const UiArea& area) {
  UiDrawItem s = item;
  s.rect = {area.x0, area.y0, std::min(1.0f, area.x1 - area.x0), std::min(1.0f, area.y1 - area.y0)};
  s.clipped = false;
  s.sliced = false;
  s.fill = ImageFill::None;
  s.fillAmount = 1;
  return s;
}

}  // namespace

std::size_t DropCoveredImages(std::vector<UiDrawItem>& items) {
  // Walked from the top of the painter's order down: the covers met so far lie above the item.
  std::array<UiArea, kMaxCovers> covers{};
  std::size_t coverCount = 0;
  std::vector<char> drop(items.size(), 0);
  std::size_t dropped = 0;
  for (std::size_t i = items.size(); i-- > 0;) {
    const UiDrawItem& item = items[i];
    const UiArea area = DrawnArea(item);
    if (item.kind == UiDrawItem::Kind::Image) {
      const bool covered = std::any_of(covers.begin(), covers.begin() + coverCount,
                                       [&](const UiArea& c) { return c.Contains(area); });
      if (covered) {
        if (item.texture)
          items[i] = StandIn(item, area);
        else
          drop[i] = 1;
        ++dropped;
        continue;  // a covered cover covers nothing that its own cover does not
      }
    }
    if (!IsOpaqueCover(item)) continue;
    if (coverCount < kMaxCovers) {
      covers[coverCount++] = area;
    } else {
      // Full: the new cover replaces the smallest kept, if it is larger.
      auto smallest =
          std::min_element(covers.begin(), covers.end(),
                           [](const UiArea& a, const UiArea& b) { return a.Size() < b.Size(); });
      if (smallest->Size() < area.Size()) *smallest = area;
    }
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!drop[i]) items[out++] = items[i];
  items.resize(out);
  return dropped;
}

}  // namespace tvar::host
