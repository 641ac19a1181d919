#pragma once
// A loaded content package: detached object templates (one per root node of the package),
// found by their root's name, and the meshes, materials and textures they use.
//
// Unload() frees every template at once: each TemplateHandle taken from the package reads as
// none from then on. Instances already made from a template are scene objects of their own;
// they keep the shared meshes and textures they use alive until they are destroyed.
// Thread: built on a worker thread; once handed to the frame thread it is used there only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Texture.h"
#include "engine/scene3d/Mesh.h"
#include "platform/Content.h"

namespace tvar::host {

class ContentPackage final : public IContentPackage {
 public:
  ContentPackage() = default;
  ~ContentPackage() override { ReleaseImageBytes(); }
  ContentPackage(const ContentPackage&) = delete;
  ContentPackage& operator=(const ContentPackage&) = delete;

  // Takes a template (a detached root made with SceneObject::CreateTemplate). The first
  // template of a name is the one FindTemplate finds.
  void AddTemplate(std::unique_ptr<SceneObject> root);
  // Bytes of decoded pixels and geometry held, for memory accounting.
  void AddResourceBytes(std::size_t bytes) { resourceBytes_ += bytes; }

  // Bytes of decoded images among them (RGBA8).
  void SetImageBytes(std::uint64_t bytes) { imageBytes_ = bytes; }
  std::uint64_t ImageBytes() const { return imageBytes_; }
  // Adds ImageBytes() to a total shared with other packages, for as long as this one is
  // loaded: Unload() or destruction, whichever comes first, takes them off again.
  void HoldImageBytes(std::shared_ptr<std::atomic<std::uint64_t>> total);

  // The textures and meshes that the templates use, each once, for making their GPU copies
  // ahead of the first frame that draws them. Held weakly: they go with the templates.
  void SetDrawnResources(const std::vector<std::shared_ptr<Texture>>& textures,
                         const std::vector<std::shared_ptr<const Mesh>>& meshes);
  const std::vector<std::weak_ptr<Texture>>& Textures() const { return textures_; }
  const std::vector<std::weak_ptr<const Mesh>>& Meshes() const { return meshes_; }

  TemplateHandle FindTemplate(const std::string& name) const override;
  void Unload() override;

  bool IsUnloaded() const { return unloaded_; }
  std::size_t TemplateCount() const { return templates_.size(); }
  std::vector<std::string> TemplateNames() const;
  std::size_t ResourceBytes() const { return resourceBytes_; }

 private:
  std::vector<std::unique_ptr<SceneObject>> templates_;
  std::vector<std::weak_ptr<Texture>> textures_;
  std::vector<std::weak_ptr<const Mesh>> meshes_;
  void ReleaseImageBytes();

  std::size_t resourceBytes_ = 0;
  std::uint64_t imageBytes_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> heldIn_;
  bool unloaded_ = false;
};

}  // namespace tvar::host
