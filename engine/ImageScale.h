#pragma once
// Scaling a picture down to the size it is shown at, so that the renderer uploads (and samples)
// no more texels than the screen shows: a box filter, each texel of the result the average of
// the part of the source it covers (fractional edges weighted by their coverage), in the
// stored values as the renderer's own filtering does. Costs a few milliseconds for a full
// frame: run it on a worker.

#include "engine/Texture.h"

namespace tvar {

// `source` scaled down to width x height, each clamped to [1, the source's own]; a source of
// no pixels gives an empty texture. The result has the source's name and version 1.
Texture ScaleDownBox(const Texture& source, int width, int height);

}  // namespace tvar
