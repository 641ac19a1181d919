#pragma once
// Images of a UI draw list that leave no pixel of their own in the frame: an image whose drawn
// area lies wholly inside a later plain opaque rectangle (an untextured, unfilled image of full
// opacity) is painted over entirely, whatever it shows. Dropping it changes no pixel of the
// frame and saves the rasteriser its fill: a screen-filling panel (a download's progress over
// the preview, its help panel and the model's stage) otherwise costs every layer under it.
//
//   EngineFrame::CollectUi(engine, list, items);
//   DropCoveredImages(items);  // before the items are drawn or compared
//
// Texts are kept: their glyphs may run past their rectangle. A clipped item counts by the part
// of its rectangle inside its clip, and so does a clipped cover. Only a few of the largest
// covers are checked against (kMaxCovers), so the cost stays linear in the list's length.
//
// Images of the textures in `keep` are never dropped. EngineFrame keeps its cameras' render
// textures: a camera's picture draws on a path of its own (not from the UI atlas), and a
// software rasteriser makes that path's drawing code on its first draw. Drawn from a screen's
// first frame on, even under a cover, that cost stays in the frame that changes the screen (a
// preview opened with its download's panel over it) instead of landing in the frame that
// first shows the model.

#include <cstddef>
#include <span>
#include <vector>

#include "host/render/UiDrawList.h"

namespace tvar::host {

// Removes the covered images, keeping the order of the rest. Returns how many went.
std::size_t DropCoveredImages(std::vector<UiDrawItem>& items,
                              std::span<const Texture* const> keep = {});

// Whether `item` paints every pixel of its drawn area with full opacity and no texture.
bool IsOpaqueCover(const UiDrawItem& item);

inline constexpr std::size_t kMaxCovers = 4;

}  // namespace tvar::host
