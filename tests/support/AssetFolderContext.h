#pragma once
// A LoadContext over a real folder, for tests of field readers that take asset paths (the
// catalogue asset, text assets). Text assets are read from the folder and named
// "<displayRoot>/<path>" in their TextAsset::path. Images are not decoded: an existing file
// gives a 1 x 1 texture named after its path, a missing one none with "no such file". Objects
// and templates resolve to none.

#include <map>
#include <memory>
#include <string>

#include "engine/Texture.h"
#include "engine/TypeTable.h"

namespace tvar::test {

class AssetFolderContext : public LoadContext {
 public:
  explicit AssetFolderContext(std::string folder, std::string displayRoot = "assets")
      : folder_(std::move(folder)), displayRoot_(std::move(displayRoot)) {}

  SceneObject* ResolveObject(const std::string&) override { return nullptr; }
  const SceneObject* ResolveTemplate(const std::string&) override { return nullptr; }
  std::shared_ptr<const TextAsset> LoadText(const std::string& path, std::string* error) override;
  std::shared_ptr<Texture> LoadTexture(const std::string& path, std::string* error) override;

  int TexturesAsked() const { return texturesAsked_; }

 private:
  std::string folder_;
  std::string displayRoot_;
  int texturesAsked_ = 0;
};

// A text asset made in code, named `path` in messages.
std::shared_ptr<const TextAsset> MakeTextAsset(std::string path, std::string text);

// Writes `text` to a new file under a fresh temporary folder that is removed with this object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Writes a file at a relative path, creating its folders.
  void Write(const std::string& relative, const std::string& text) const;

 private:
  std::string path_;
};

}  // namespace tvar::test
