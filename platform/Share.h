#pragma once
// Share sheet kind: files handed to the device's share sheet.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Texture.h"

namespace tvar {

// What one share offers: images, each shared as a PNG file of the given name.
class ShareRequest {
 public:
  struct File {
    std::shared_ptr<const Texture> texture;
    std::string name;  // "Image.png"
  };
  void AddFile(std::shared_ptr<const Texture> texture, std::string name) {
    files_.push_back({std::move(texture), std::move(name)});
  }
  const std::vector<File>& Files() const { return files_; }

 private:
  std::vector<File> files_;
};

class IShareSheet {
 public:
  virtual ~IShareSheet() = default;
  // Opens the share sheet with the request's files and returns at once; the outcome is not
  // reported. The textures are shared with the host's worker and must not change afterwards.
  virtual void Open(ShareRequest request) = 0;
};

}  // namespace tvar
