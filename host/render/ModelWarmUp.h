#pragma once
// The mesh program's drawing code made ahead of the first model a camera shows. A software
// rasteriser (llvmpipe) generates code for every new combination of program and state on the
// first draw that uses it (opaque or blended, with or without a base-colour or emissive texture,
// power-of-two texture sizes or not): several milliseconds in the frame that first shows a
// downloaded model. WarmUp draws stand-in quads in each of those combinations once, into a few
// pixels of a target of its own, so that this cost lands in a frame of the caller's choice (one
// that changes the screen, where a longer frame is expected) and not in the model's.
//
//   ModelWarmUp warm;
//   if (screenChanged && !warm.Done()) warm.WarmUp(renderer);  // after the frame is drawn
//
// It changes nothing that a frame shows: the target and the stand-ins are its own, and it
// leaves the frame drawn last readable. Thread: the renderer's.

#include "host/render/Renderer.h"

namespace tvar::host {

class ModelWarmUp {
 public:
  // Draws every combination once; later calls do nothing.
  void WarmUp(Renderer& renderer);
  bool Done() const { return done_; }

 private:
  bool done_ = false;
};

}  // namespace tvar::host
