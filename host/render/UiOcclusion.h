#pragma once
// Images of a UI draw list that leave no pixel of their own in the frame: an image whose drawn
// area lies wholly inside a later plain opaque rectangle (an untextured, unfilled image of full
// opacity) is painted over entirely, whatever it shows. Leaving it out changes no pixel of the
// frame and saves the rasteriser its fill: a screen-filling panel (a download's progress over
// the preview, its help panel and the model's stage) otherwise costs every layer under it.
//
//   EngineFrame::CollectUi(engine, list, items);
//   DropCoveredImages(items);  // before the items are drawn or compared
//
// A covered untextured image is dropped. A covered textured one is drawn as a stand-in of one
// pixel of its area, still under its cover: its texture is then made ready (packed into the UI
// atlas and uploaded, or a camera's picture drawn on its own path, whose drawing code a software
// rasteriser makes on first use) in the frame that shows the cover, as when it was drawn whole,
// and not later, in the frame that uncovers it.
//
// Texts are kept: their glyphs may run past their rectangle. A clipped item counts by the part
// of its rectangle inside its clip, and so does a clipped cover. Only a few of the largest
// covers are checked against (kMaxCovers), so the cost stays linear in the list's length.

#include <cstddef>
#include <vector>

#include "host/render/UiDrawList.h"

namespace tvar::host {

// Drops the covered untextured images and shrinks the covered textured ones to their
// stand-ins, keeping the order of the rest. Returns how many were dropped or shrunk.
std::size_t DropCoveredImages(std::vector<UiDrawItem>& items);

// Whether `item` paints every pixel of its drawn area with full opacity and no texture.
bool IsOpaqueCover(const UiDrawItem& item);

inline constexpr std::size_t kMaxCovers = 4;

}  // namespace tvar::host
