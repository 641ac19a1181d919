// The size-table and language-table readers of the data hub under fuzzing. The input is the
// size table, a NUL byte, then the language table; the catalogue whitelists every model code
// of one or two letters or digits at every diagonal the input uses, so most rows are read.
// A malformed table must end as reported authoring errors, never a crash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Texture.h"

namespace {

CommonData Whitelist() {
  CommonData c;
  c.listLanguageData = {{0, "English"}, {1, "Korean"}};
  c.listTypeData = {{Common::ContentType::AURELIN, "A"}, {Common::ContentType::VANTIX, "V"}};
  const char* alphabet = "ABQ7J0";
  std::vector<std::int32_t> sizes;
  for (int s = 0; s <= 100; ++s) sizes.push_back(s);
  for (const char* a = alphabet; *a; ++a) {
    c.listContentThumnail.push_back({std::string(1, *a), nullptr, sizes});
    for (const char* b = alphabet; *b; ++b)
      c.listContentThumnail.push_back({std::string{*a, *b}, nullptr, sizes});
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CommonData catalogue = Whitelist();
  static const bool quiet = [] {
    tvar::Log::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  auto sizeTable = std::make_shared<tvar::TextAsset>();
  auto languageTable = std::make_shared<tvar::TextAsset>();
  sizeTable->path = "size_table.csv";
  languageTable->path = "language_table.csv";
  sizeTable->text = std::string(input.substr(0, cut));
  if (cut != std::string_view::npos) languageTable->text = std::string(input.substr(cut + 1));

  tvar::Engine engine;
  engine.BeginBatch();
  auto* hub = engine.CreateObject("Data")->AddComponent<csData>();
  hub->dataContent = catalogue;
  hub->dataSize = sizeTable;
  hub->dataLangauge = languageTable;
  engine.EndBatch();
  // Whatever was read must be consistent: every model has a size list.
  for (auto& [code, info] : hub->dicContent)
    if (!info.listSize || info.listSize->empty()) __builtin_trap();
  return 0;
}
