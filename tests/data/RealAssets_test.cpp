// The authored tables that ship with the app, loaded the way scene data loads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/TextTable.h"
#include "data/csData.h"
#include "tests/support/AssetFolderContext.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

// Loads the shipped catalogue and both tables through the registered field readers of csData, then
// compares the resulting hub with fixed values and with a second, plain reading of the size table.
// SetUp fills the hub before each test body, and ExpectedOrder borrows the hub's catalogue for the
// whitelist but takes the rows from the file itself.
class RealAssets : public DataHubFixture {
 protected:
  void SetUp() override {
    engine.BeginBatch();
    hub = engine.CreateObject("Data")->AddComponent<csData>();
    const FieldInfo* content = TypeOf<csData>().FindField("dataContent");
    // The next line dereferences the pointer, so a missing field has to stop here. A fatal failure
    // in SetUp also keeps gtest from running the test body on a half-filled hub.
    ASSERT_NE(content, nullptr);
    // The reader returns an error text, and the empty string means success. The path is relative
    // to the folder held by ctx.
    ASSERT_EQ(content->read(*hub, Value("data/catalogue.json"), ctx), "");
    ASSERT_EQ(TypeOf<csData>().FindField("dataSize")->read(*hub, Value("data/size_table.csv"), ctx),
              "");
    ASSERT_EQ(TypeOf<csData>()
                  .FindField("dataLangauge")
                  ->read(*hub, Value("data/language_table.csv"), ctx),
              "");
    engine.EndBatch();
  }

  // Model codes in the order of their first whitelisted rows, read here without the hub.
  std::vector<std::string> ExpectedOrder(size_t* rows) const {
    std::ifstream in(std::string(TVAR_ASSETS_DIR) + "/data/size_table.csv");
    std::string line;
    std::getline(in, line);  // header
    std::vector<std::string> order;
    *rows = 0;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      // Splits at each comma without any quoting, so column 1 is the model code and column 5 the
      // size in inches. The at() calls below throw on a row that is too short instead of reading
      // past its end.
      for (std::string field; std::getline(ss, field, ',');)
        f.push_back(field);
      // The search stops at the first entry with this code, so a later entry for the same model
      // cannot widen the whitelist.
      const Common::ContentInfoThumnail* first = nullptr;
      for (auto& t : hub->dataContent.listContentThumnail)
        if (t.sModel == f.at(1)) {
          first = &t;
          break;
        }
      if (!first) continue;
      if (std::find(first->listSize.begin(), first->listSize.end(), std::stoi(f.at(5))) ==
          first->listSize.end())
        continue;
      // Counted before the duplicate check, because each offered row is a size of its own: three
      // offered V9 rows add 3 here but one code to the order.
      ++*rows;
      if (std::find(order.begin(), order.end(), f[1]) == order.end()) order.push_back(f[1]);
    }
    return order;
  }

  AssetFolderContext ctx{TVAR_ASSETS_DIR};
  csData* hub = nullptr;
};

TEST_F(RealAssets, LoadWithoutErrors) {
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors().front());
  EXPECT_EQ(csData::instance.Get(), hub);
  EXPECT_EQ(hub->dataSize->path, "assets/data/size_table.csv");
}

TEST_F(RealAssets, DictionaryMatchesTheTable) {
  size_t expectedRows = 0;
  std::vector<std::string> expected = ExpectedOrder(&expectedRows);
  std::vector<std::string> keys;
  size_t sizes = 0;
  for (auto& [code, info] : hub->dicContent) {
    keys.push_back(code);
    // Must be fatal, since the lines below dereference listSize.
    ASSERT_TRUE(info.listSize) << code;
    EXPECT_FALSE(info.listSize->empty()) << code;
    sizes += info.listSize->size();
    EXPECT_NE(info.eType, Common::ContentType::NONE) << code;
  }
  // Comparing vectors checks the order of the dictionary as well as its keys.
  EXPECT_EQ(keys, expected);
  // Both readings follow the same file, so these fixed totals are what notices a change to the
  // shipped table itself.
  EXPECT_EQ(keys.size(), 17u);
  EXPECT_EQ(sizes, expectedRows);
  EXPECT_EQ(sizes, 67u);

  for (const char* code : {"QH", "Q7", "QJ"})
    EXPECT_TRUE(hub->dicContent.Contains(std::string_view(code))) << code;
  EXPECT_FALSE(hub->dicContent.Contains(std::string_view("M3X"))) << "no thumbnail entry";
  const auto& v9 = *hub->dicContent.Find(std::string_view("V9"))->listSize;
  std::vector<std::int32_t> v9Sizes;
  for (auto& s : v9)
    v9Sizes.push_back(s.iSize);
  EXPECT_EQ(v9Sizes, (std::vector<std::int32_t>{65, 75, 85})) << "the 98 inch row is left out";
  EXPECT_LT(hub->dicContent.PositionOf(std::string_view("VT7")),
            hub->dicContent.PositionOf(std::string_view("VC7")));

  std::vector<std::string> aurelin;
  for (auto& [code, info] : hub->dicContent)
    if (info.eType == Common::ContentType::AURELIN) aurelin.push_back(code);
  EXPECT_EQ(aurelin, (std::vector<std::string>{"QJ", "QH", "A9", "A7", "A5"}));

  const auto& qh = *hub->dicContent.Find(std::string_view("QH"));
  EXPECT_EQ(qh.iInstallDefault, 1);
  EXPECT_EQ(qh.listSize->front().sSizeWall.d, "24.9");
}

TEST_F(RealAssets, TextRowsMatchTheTable) {
  // Fatal, so that the fixed row numbers used below are within range.
  ASSERT_EQ(hub->listLangauge.size(), 140u);
  for (size_t i = 0; i < hub->listLangauge.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hub->listLangauge[i].size(), hub->dataContent.listLanguageData.size());
  }
  EXPECT_EQ(hub->listLangauge[53][0], "Version");
  EXPECT_EQ(hub->listLangauge[60][0], "Stand");
  EXPECT_EQ(hub->listLangauge[61][0], "Wall mount");
  EXPECT_EQ(hub->listLangauge[4][0],
            "Pick a model## choose a size and see it at true scale in your room with AR.");
}

TEST_F(RealAssets, CatalogueLists) {
  ASSERT_NE(csData::GetLanguageData(), nullptr);
  ASSERT_EQ(csData::GetLanguageData()->size(), 2u);
  EXPECT_EQ((*csData::GetLanguageData())[0].sName, "English");
  ASSERT_NE(csData::GetTypeDataName(Common::ContentType::SELQUA), nullptr);
  EXPECT_EQ(*csData::GetTypeDataName(Common::ContentType::SELQUA), "Selqua Lifestyle");
  // Together with the 17 dictionary keys this means that each thumbnail entry has a model of its
  // own with at least one offered row.
  EXPECT_EQ(hub->dataContent.listContentThumnail.size(), 17u);
}

}  // namespace
}  // namespace tvar::test
