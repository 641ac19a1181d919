// The glTF validator's own GLB test files: every file the validator finds errors in yields no
// package, and none of them crashes the loader or reads past its bytes (run these under the
// AddressSanitizer build too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "host/content/PackageParser.h"
#include "tests/host_content/ContentTestUtil.h"

namespace tvar::host {
namespace {

namespace fs = std::filesystem;

int NumErrors(const fs::path& report) {
  std::ifstream in(report);
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) return -1;
  return j.at("issues").at("numErrors").get<int>();
}

TEST(ValidatorCorpus, FilesWithErrorsYieldNoPackage) {
  const fs::path root = fs::path(TVAR_SHARED_TESTDATA_DIR) / "gltf-validator";
  if (!fs::is_directory(root / "glb"))
    GTEST_SKIP() << root << " is absent: the validator's test files are not on this machine";
  int withErrors = 0, valid = 0;
  std::set<std::string> loadedValid;
  for (const char* sub : {"glb", "buffer", "image"}) {
    if (!fs::is_directory(root / sub)) continue;
    for (const auto& entry : fs::directory_iterator(root / sub)) {
      if (entry.path().extension() != ".glb") continue;
      fs::path report = entry.path();
      report += ".report.json";
      if (!fs::exists(report)) continue;
      const std::string name = std::string(sub) + "/" + entry.path().filename().string();
      SCOPED_TRACE(name);
      const int errors = NumErrors(report);
      ASSERT_GE(errors, 0) << "unreadable report";
      PackageParseResult r = ParsePackage(test::ReadFile(entry.path().string()));
      if (errors > 0) {
        ++withErrors;
        EXPECT_FALSE(r.package) << "loaded a file with " << errors << " validator errors";
        EXPECT_FALSE(r.error.empty());
      } else {
        ++valid;
        if (r.package) loadedValid.insert(name);
      }
    }
  }
  EXPECT_GE(withErrors, 25);
  // Valid files hold no templates of ours but load; the few that use what packages may not
  // (a non-base64 data: buffer in a GLB, placeholder buffers, a BIN chunk padded beyond the
  // three bytes that alignment needs) are refused.
  for (const char* name : {"glb/valid.glb", "glb/valid_buffer.glb", "glb/extra_data.glb",
                           "glb/two_images.glb", "image/valid.glb", "buffer/valid.glb"})
    EXPECT_EQ(loadedValid.count(name), 1u) << name;
  std::cout << "validator corpus: " << withErrors << " files with errors refused, "
            << loadedValid.size() << " of " << valid << " valid files loaded\n";
}

}  // namespace
}  // namespace tvar::host
