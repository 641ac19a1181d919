#pragma once
// A downloaded model's GPU copies made ahead of the frame that first draws it: its textures
// uploaded and its meshes' buffers made between frames, a little after each frame, from the
// moment its package has loaded (a few frames before the model is shown), so that the first
// frame that draws it uploads nothing.
//
//   ModelUploads uploads;
//   uploads.Add(package.Textures(), package.Meshes());  // when the package has loaded
//   uploads.Prepare(renderer);                          // after each drawn frame
//
// Each Prepare makes one texture or mesh, textures first (the large ones: a screen's picture),
// and goes on with the next while the call has taken less than its budget, so a package of
// small pieces is ready after one frame and a large picture takes a frame of its own. What
// is still queued when the model is drawn is uploaded by that draw, as before. Entries are
// held weakly: a package unloaded meanwhile takes its entries with it.
//
// Thread: the renderer's.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <span>

#include "engine/Texture.h"
#include "engine/scene3d/Mesh.h"
#include "host/render/Renderer.h"

namespace tvar::host {

class ModelUploads {
 public:
  static constexpr std::chrono::microseconds kBudget{1000};
  // A budget of zero makes exactly one texture or mesh per Prepare.
  explicit ModelUploads(std::chrono::microseconds budget = kBudget) : budget_(budget) {}

  void Add(std::span<const std::weak_ptr<Texture>> textures,
           std::span<const std::weak_ptr<const Mesh>> meshes);
  void Prepare(Renderer& renderer);
  // Entries still queued, those whose texture or mesh has gone included.
  std::size_t Pending() const { return textures_.size() + meshes_.size(); }

 private:
  // Makes the next one that still exists; false when none is left.
  bool PrepareOne(Renderer& renderer);

  std::chrono::microseconds budget_;
  std::deque<std::weak_ptr<Texture>> textures_;
  std::deque<std::weak_ptr<const Mesh>> meshes_;
};

}  // namespace tvar::host
