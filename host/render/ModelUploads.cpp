/*
 * Spreads GPU uploads over several calls by queueing weak references. Add drops dead entries and
 * appends; Prepare then calls PrepareOne until the queues are empty or the time is spent. Textures
 * added later still go ahead of meshes already waiting.
 */
#include "host/render/ModelUploads.h"

#include <algorithm>

namespace tvar::host {

namespace {

template <typename T>
void DropExpired(std::deque<std::weak_ptr<T>>& queue) {
  queue.erase(std::remove_if(queue.begin(), queue.end(),
                             [](const std::weak_ptr<T>& w) { return w.expired(); }),
              queue.end());
}

}  // namespace

void ModelUploads::Add(std::span<const std::weak_ptr<Texture>> textures,
                       std::span<const std::weak_ptr<const Mesh>> meshes) {
  // Packages evicted since the last Add leave nothing behind: the queue stays as long as what
  // the loaded packages hold.
  DropExpired(textures_);
  DropExpired(meshes_);
  textures_.insert(textures_.end(), textures.begin(), textures.end());
  meshes_.insert(meshes_.end(), meshes.begin(), meshes.end());
}

bool ModelUploads::PrepareOne(Renderer& renderer) {
  while (!textures_.empty()) {
    // The lock keeps the texture alive through its upload; an expired entry is dropped without
    // counting as a piece.
    std::shared_ptr<Texture> t = textures_.front().lock();
    textures_.pop_front();
    if (!t) continue;
    const Texture* one[] = {t.get()};
    renderer.PrepareTextures(one);
    return true;
  }
  while (!meshes_.empty()) {
    std::shared_ptr<const Mesh> m = meshes_.front().lock();
    meshes_.pop_front();
    if (!m) continue;
    renderer.PrepareMeshes(std::span(&m, 1));
    return true;
  }
  return false;
}

void ModelUploads::Prepare(Renderer& renderer) {
  if (Pending() == 0) return;
  const auto start = std::chrono::steady_clock::now();
  // The clock is read after each piece: with a budget of 1000 us and pieces of 400 us, the third
  // ends at 1200 and stops the loop.
  while (PrepareOne(renderer) && std::chrono::steady_clock::now() - start < budget_) {
  }
}

}  // namespace tvar::host
