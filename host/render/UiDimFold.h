#pragma once
// A plain translucent layer over the screen (a modal dialog's dim) folded into the items under
// it, instead of being blended over every pixel of the frame: on a software rasteriser, as in
// a phone's memory bandwidth, a screen-sized blended layer costs about as much as the rest of a
// modal frame together (1.4x the frame under it, against 1.1x folded).
//
//   EngineFrame::CollectUi(engine, list, items);
//   DropCoveredImages(items);
//   FoldScreenDims(items, {0, 0, width, height});  // before the items are drawn or compared
//
// A dim of colour d and opacity a turns each pixel p under it into p (1 - a) + d a. Blending is
// affine, so the same can be done item by item: an item drawn with its colour times (1 - a) and
// d a added after its texture (UiDrawItem::wash) gives, over a background folded the same way,
// exactly the dimmed pixel, whatever the item's own opacity. Dims fold in painter's order, so
// a dim over a dim composes.
//
// A dim is folded where a plain opaque item (IsOpaqueCover) lies under its whole visible area,
// so that no pixel under it comes from before the UI (a camera's picture, the clear colour) or
// from an item left unfolded. Otherwise it stays an item of its own and is blended.
//
// Items between that cover and the dim that lie, on screen, wholly inside the dim are folded;
// those wholly outside are left as they are. One that reaches across the dim's edge (a text
// counts by its rectangle grown by its font size, for glyphs that run past it) is drawn as a
// folded copy clipped to the dim and unfolded copies clipped to the parts of the screen around
// it, which the batcher cuts as geometry. The folded frame matches the blended one to within
// rounding (a level or two of 255 per channel).

#include <cstddef>
#include <vector>

#include "host/render/UiDrawList.h"

namespace tvar::host {

// Folds each foldable dim into the items under it and removes it, keeping the order of the
// rest; returns how many were folded. `screen` is the frame: only what lies on it counts.
std::size_t FoldScreenDims(std::vector<UiDrawItem>& items, const PixelRect& screen);

// Whether `item` is a dim that could be folded: a plain image (no texture, no fill) of some
// but not full opacity.
bool IsPlainDim(const UiDrawItem& item);

}  // namespace tvar::host
