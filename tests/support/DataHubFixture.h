#pragma once
// Builds data hubs for tests the way scene loading does: inside a creation batch, with the
// fields set before the batch ends and OnCreate runs. Tables are made from strings and the
// catalogue asset in code. Header-only, because it names the system's csData: the support
// library itself links only the engine, the tests that include this link tvar_system.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/csData.h"
#include "engine/Engine.h"
#include "tests/support/AssetFolderContext.h"

namespace tvar::test {

// One size-table row, field by field, with plausible defaults; Csv() joins them with commas.
struct SizeRow {
  std::string no = "1", model = "AA", name = "AA Name", line = "1", detail = "AA detail",
              inch = "55", standW = "1234", standD = "250", standH = "800", wallW = "1234",
              wallD = "24.9", wallH = "700", sizeDetail = "null", install = "0", sort = "10";
  std::string Csv() const {
    return no + "," + model + "," + name + "," + line + "," + detail + "," + inch + "," + standW +
           "," + standD + "," + standH + "," + wallW + "," + wallD + "," + wallH + "," +
           sizeDetail + "," + install + "," + sort;
  }
};

inline const char* kSizeHeader =
    "No,Model,Name,Line,Detail,Inch,StandW,StandD,StandH,WallW,WallD,WallH,SizeDetail,"
    "InstallDefault,SortOrder";

// A header and one line per row, each ending in a line feed.
inline std::string SizeTable(std::initializer_list<SizeRow> rows) {
  std::string s = std::string(kSizeHeader) + "\n";
  for (auto& r : rows)
    s += r.Csv() + "\n";
  return s;
}

inline Common::ContentInfoThumnail Thumb(std::string model, std::vector<std::int32_t> sizes,
                                         std::shared_ptr<Texture> image = nullptr) {
  Common::ContentInfoThumnail t;
  t.sModel = std::move(model);
  t.listSize = std::move(sizes);
  t.texThumbnail = std::move(image);
  return t;
}

// A catalogue with two languages (English, Korean), the four product lines and `thumbs`.
inline CommonData Catalogue(std::vector<Common::ContentInfoThumnail> thumbs) {
  CommonData c;
  c.listLanguageData = {{0, "English"}, {1, "Korean"}};
  c.listTypeData = {{Common::ContentType::AURELIN, "Aurelin OLED"},
                    {Common::ContentType::VANTIX, "Vantix Mini LED"},
                    {Common::ContentType::MOROVA, "Morova UHD"},
                    {Common::ContentType::SELQUA, "Selqua Lifestyle"}};
  c.listContentThumnail = std::move(thumbs);
  return c;
}

// What a hub is given by scene data.
struct HubSetup {
  CommonData catalogue = Catalogue({Thumb("AA", {55})});
  std::string sizeTable = SizeTable({SizeRow{}});
  std::string languageTable = "Id,Key,English,Korean,\n0,hello,Hello,Annyeong,\n";
  std::string sizePath = "assets/data/size_table.csv";
  std::string languagePath = "assets/data/language_table.csv";
  bool isConsole = false;
  SceneObject* console = nullptr;
};

// A hub on a new root object "Data" of `e`, created as one batch (so OnCreate sees the fields).
inline csData* AddHub(Engine& e, const HubSetup& s);
inline csData* MakeHubIn(Engine& e, const HubSetup& s) {
  e.BeginBatch();
  csData* hub = AddHub(e, s);
  e.EndBatch();
  return hub;
}
// The same, for use inside a batch that the caller holds (scene builders).
inline csData* AddHub(Engine& e, const HubSetup& s) {
  SceneObject* o = e.CreateObject("Data");
  auto* hub = o->AddComponent<csData>();
  hub->dataContent = s.catalogue;
  hub->dataSize = MakeTextAsset(s.sizePath, s.sizeTable);
  hub->dataLangauge = MakeTextAsset(s.languagePath, s.languageTable);
  hub->isConsole = s.isConsole;
  hub->objConsole = s.console;
  return hub;
}

inline std::unique_ptr<Engine> MakeEngine() {
  return std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60.0));
}

// An engine stepping 1/60 s per frame. The hub is a singleton: a table of cases that needs a
// fresh hub per case makes a fresh engine per case (MakeEngine, MakeHubIn).
class DataHubFixture : public ::testing::Test {
 protected:
  csData* MakeHub(const HubSetup& s) { return MakeHubIn(engine, s); }
  const std::vector<std::string>& Errors() const { return engine.AuthoringErrors(); }

  Engine engine{std::make_unique<FixedClock>(1.0 / 60.0)};
};

}  // namespace tvar::test
