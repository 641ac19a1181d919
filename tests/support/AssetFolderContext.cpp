/*
 * Gives asset readers real files to load, and gives tests the means to make those files. A load
 * that fails returns null and fills the error text if the caller passed one, while a temporary
 * folder that cannot be set up throws, so a broken test machine is not mistaken for a missing
 * asset.
 */
#include "tests/support/AssetFolderContext.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvar::test {

std::shared_ptr<const TextAsset> AssetFolderContext::LoadText(const std::string& path,
                                                              std::string* error) {
  std::ifstream in(folder_ + "/" + path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + displayRoot_ + "/" + path;
    return nullptr;
  }
  std::ostringstream s;
  s << in.rdbuf();
  auto asset = std::make_shared<TextAsset>();
  asset->path = displayRoot_ + "/" + path;
  asset->text = s.str();
  return asset;
}

std::shared_ptr<Texture> AssetFolderContext::LoadTexture(const std::string& path,
                                                         std::string* error) {
  // Counted before the file is looked for, so failed requests count too.
  ++texturesAsked_;
  if (!std::filesystem::is_regular_file(folder_ + "/" + path)) {
    if (error) *error = "no such file";
    return nullptr;
  }
  auto t = std::make_shared<Texture>(1, 1);
  t->name = path;
  return t;
}

std::shared_ptr<const TextAsset> MakeTextAsset(std::string path, std::string text) {
  auto a = std::make_shared<TextAsset>();
  a->path = std::move(path);
  a->text = std::move(text);
  return a;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tvar-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempFolder::Write(const std::string& relative, const std::string& text) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace tvar::test
