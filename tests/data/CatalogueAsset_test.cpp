// The catalogue asset read from its JSON file through the field reader, and the catalogue
// printed back as JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/CatalogueAsset.h"
#include "data/CatalogueJson.h"
#include "data/csData.h"
#include "engine/Log.h"
#include "tests/support/AssetFolderContext.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

// Reads `json` as assets/data/catalogue.json through csData's own field reader.
class CatalogueAsset : public ::testing::Test {
 protected:
  // Drives the reader that the type table holds for the field, so no scene is needed. `out` goes
  // in as the field's old value and comes back as its new one, which lets a test fill it first and
  // see whether a failed read touched it. The result is the error text, empty on success.
  std::string Read(const std::string& json, CommonData& out) {
    folder.Write("data/catalogue.json", json);
    const FieldInfo* field = TypeOf<csData>().FindField("dataContent");
    EXPECT_NE(field, nullptr);
    csData detached;  // outside any scene: no lifecycle calls
    detached.dataContent = out;
    std::string err = field->read(detached, Value("data/catalogue.json"), ctx);
    out = detached.dataContent;
    return err;
  }

  // Must stay above `ctx`: members are built in declaration order, and the context's initialiser
  // asks this folder for its path.
  TempFolder folder;
  AssetFolderContext ctx{folder.Path()};
};

// The four thumbnail records differ in their image: a path with a file, a path without one, an
// explicit null and no image key. None of them fails the read.
TEST_F(CatalogueAsset, ReadsTheListsInOrderAndLoadsThumbnails) {
  folder.Write("thumbnails/QH.png", "not decoded by the test context");
  std::vector<std::string> warnings;
  ScopedLogCallback capture([&](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Warning) warnings.emplace_back(m);
  });
  CommonData c;
  std::string err = Read(R"({
    "listLanguageData": [{"iUid": 0, "sName": "English"}, {"iUid": 1, "sName": "한국어"}],
    "listTypeData": [{"eType": "VANTIX", "sName": "Vantix"}, {"eType": "NONE", "sName": "Other"},
                     {"sName": "Unnamed"}],
    "listContentThumnail": [
      {"sModel": "QH", "texThumbnail": "thumbnails/QH.png", "listSize": [55, 65]},
      {"sModel": "Q7", "texThumbnail": "thumbnails/Q7.png", "listSize": []},
      {"sModel": "QJ", "texThumbnail": null, "listSize": [48]},
      {"sModel": "QX"}
    ]})",
                         c);
  ASSERT_EQ(err, "");
  ASSERT_EQ(c.listLanguageData.size(), 2u);
  EXPECT_EQ(c.listLanguageData[1].iUid, 1);
  EXPECT_EQ(c.listLanguageData[1].sName, "한국어");
  ASSERT_EQ(c.listTypeData.size(), 3u);
  EXPECT_EQ(c.listTypeData[0].eType, Common::ContentType::VANTIX);
  EXPECT_EQ(c.listTypeData[1].eType, Common::ContentType::NONE);
  EXPECT_EQ(c.listTypeData[2].eType, Common::ContentType::NONE) << "the record's default";
  ASSERT_EQ(c.listContentThumnail.size(), 4u);
  EXPECT_EQ(c.listContentThumnail[0].sModel, "QH");
  EXPECT_EQ(c.listContentThumnail[0].listSize, (std::vector<std::int32_t>{55, 65}));
  ASSERT_TRUE(c.listContentThumnail[0].texThumbnail);
  EXPECT_EQ(c.listContentThumnail[0].texThumbnail->name, "thumbnails/QH.png");
  EXPECT_FALSE(c.listContentThumnail[1].texThumbnail) << "a missing image is none";
  EXPECT_FALSE(c.listContentThumnail[2].texThumbnail);
  EXPECT_TRUE(c.listContentThumnail[3].listSize.empty());
  // QH and Q7 name a path, so two textures are asked for; the null of QJ and the absent key of QX
  // do not reach the context.
  EXPECT_EQ(ctx.TexturesAsked(), 2);
  // The counts in the text are of paths asked for, not of records: 1 of 2, though the list holds
  // four.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "assets/data/catalogue.json: 1 of 2 thumbnail images not loaded, shown as none; "
            "first: thumbnails/Q7.png (no such file)");
}

TEST_F(CatalogueAsset, ErrorsNameTheFileAndTheJsonPath) {
  const std::string p = "assets/data/catalogue.json: ";
  // Each case pairs a bad file with its exact message. The path counts array elements from 0, so
  // the second size of the second record is listContentThumnail[1].listSize[1]. Unknown keys are
  // errors too, so a misspelt list name cannot pass as an empty list.
  struct Case {
    // 3000000000 lies above INT32_MAX, 2147483647. 18446744073709551615 is the largest unsigned
    // 64-bit number: converted to a signed 64-bit value it would become -1 and slip into the
    // range, so the check has to come before any such conversion.
    const char* json;
    std::string message;
  } cases[] = {
      {"[1]", p + "(top level): expects an object, got an array"},
      {R"({"listLanguageData": 5})", p + "listLanguageData: expects an array, got an integer"},
      {R"({"listLanguageData": [3]})",
       p + "listLanguageData[0]: expects an object, got an integer"},
      {R"({"listLanguageData": [{"iUid": 3000000000}]})",
       p + "listLanguageData[0].iUid: outside the int32 range"},
      {R"({"listLanguageData": [{"iUid": -3000000000}]})",
       p + "listLanguageData[0].iUid: outside the int32 range"},
      {R"({"listLanguageData": [{"iUid": 18446744073709551615}]})",
       p + "listLanguageData[0].iUid: outside the int32 range"},
      {R"({"listLanguageData": [{"sName": 1}]})",
       p + "listLanguageData[0].sName: expects a string, got an integer"},
      {R"({"listTypeData": [{"eType": "OLED"}]})",
       p + "listTypeData[0].eType: \"OLED\" is not a product line (AURELIN, VANTIX, MOROVA, "
           "SELQUA, NONE)"},
      {R"({"listTypeData": [{"eType": 1}]})",
       p + "listTypeData[0].eType: expects a string, got an integer"},
      {R"({"listContentThumnail": [{"sModel": "A"}, {"listSize": [55, "65"]}]})",
       p + "listContentThumnail[1].listSize[1]: expects an integer, got a string"},
      {R"({"listContentThumnail": [{"listSize": [55.5]}]})",
       p + "listContentThumnail[0].listSize[0]: expects an integer, got a number with a fraction"},
      {R"({"listContentThumnail": [{"texThumbnail": 7}]})",
       p + "listContentThumnail[0].texThumbnail: expects a string, got an integer"},
      {R"({"listContentThumnial": []})", p + "listContentThumnial: unknown key"},
      {R"({"listContentThumnail": [{"sModel": "A", "listSizes": []}]})",
       p + "listContentThumnail[0].listSizes: unknown key"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    CommonData out;
    // A value already in the field, so that a partial write shows. The reader must leave the old
    // catalogue whole even when the error sits deep in a later record.
    out.listLanguageData = {{9, "kept"}};
    EXPECT_EQ(Read(c.json, out), c.message);
    ASSERT_EQ(out.listLanguageData.size(), 1u) << "a failed read leaves the field as it was";
    EXPECT_EQ(out.listLanguageData[0].sName, "kept");
  }
}

TEST_F(CatalogueAsset, SyntaxErrorsNameTheFileAndLine) {
  CommonData out;
  std::string err = Read("{\n  \"listTypeData\": [,]\n}", out);
  EXPECT_EQ(err.rfind("assets/data/catalogue.json:2:20: malformed JSON: ", 0), 0u) << err;
  EXPECT_NE(err.find("syntax error"), std::string::npos) << err;
}

TEST_F(CatalogueAsset, UnreadableFileAndOtherValues) {
  const FieldInfo* field = TypeOf<csData>().FindField("dataContent");
  ASSERT_NE(field, nullptr);
  csData detached;
  EXPECT_EQ(field->read(detached, Value("data/missing.json"), ctx),
            "cannot read assets/data/missing.json");
  EXPECT_EQ(field->read(detached, Value(5), ctx), "expects the asset path of a catalogue file");
  // Puts one record in first, since a null that did nothing would otherwise look the same as one
  // that clears the field.
  detached.dataContent.listTypeData.push_back({});
  EXPECT_EQ(field->read(detached, Value(nullptr), ctx), "");
  EXPECT_TRUE(detached.dataContent.listTypeData.empty()) << "null is an empty catalogue";
}

class CatalogueJson : public DataHubFixture {};

// ZB comes before AA in the input and in the output, so the models are not sorted by name. The
// third table row names ZB again and adds a second size to that entry instead of a new model.
TEST_F(CatalogueJson, PrintsModelsInDictionaryOrderAndTheTexts) {
  HubSetup s;
  s.catalogue = Catalogue({Thumb("ZB", {43, 50}), Thumb("AA", {55})});
  SizeRow zb43, aa, zb50;
  zb43.model = "ZB";
  zb43.name = "ZB \"Quoted\"";
  zb43.line = "4";
  zb43.inch = "43";
  zb43.sort = "20";
  zb43.install = "1";
  zb50 = zb43;
  zb50.inch = "50";
  zb50.standW = "1120";
  zb50.wallD = "39";
  zb50.sizeDetail = "Extra";
  aa.line = "9";
  s.sizeTable = SizeTable({zb43, aa, zb50});
  // Texts are printed as stored: ## is not turned into a comma, and the backslash and n, two
  // characters here, come out with the backslash escaped for JSON, not as a line break.
  s.languageTable = "h\n0,k,A## b,\\n,\n";
  csData* hub = MakeHub(s);
  EXPECT_EQ(CatalogueToJson(*hub), R"({
  "models": [
    {
      "sModel": "ZB",
      "sName": "ZB \"Quoted\"",
      "iShorOrder": 20,
      "eType": "SELQUA",
      "sDetail": "AA detail",
      "iInstallDefault": 1,
      "listSize": [
        {
          "iSize": 43,
          "sSizeStand": {
            "w": "1,234",
            "d": "250",
            "h": "800"
          },
          "sSizeWall": {
            "w": "1,234",
            "d": "24.9",
            "h": "700"
          },
          "sDetail": "null"
        },
        {
          "iSize": 50,
          "sSizeStand": {
            "w": "1,120",
            "d": "250",
            "h": "800"
          },
          "sSizeWall": {
            "w": "1,234",
            "d": "39",
            "h": "700"
          },
          "sDetail": "Extra"
        }
      ]
    },
    {
      "sModel": "AA",
      "sName": "AA Name",
      "iShorOrder": 10,
      "eType": "NONE",
      "sDetail": "AA detail",
      "iInstallDefault": 0,
      "listSize": [
        {
          "iSize": 55,
          "sSizeStand": {
            "w": "1,234",
            "d": "250",
            "h": "800"
          },
          "sSizeWall": {
            "w": "1,234",
            "d": "24.9",
            "h": "700"
          },
          "sDetail": "null"
        }
      ]
    }
  ],
  "texts": [
    [
      "A## b",
      "\\n"
    ]
  ]
})");
}

TEST_F(CatalogueJson, EmptyHubAndBytesThatAreNotUtf8) {
  HubSetup s;
  s.sizeTable = "";
  // The byte ff cannot occur in UTF-8, so the printer puts the replacement character, bytes ef bf
  // bd, in its place. The space after the escape matters: a hex escape in C++ takes every hex
  // digit that follows, and the b of "byte" is one.
  s.languageTable = "h\n0,k,bad \xff byte,x,\n";
  csData* hub = MakeHub(s);
  EXPECT_EQ(CatalogueToJson(*hub),
            "{\n  \"models\": [],\n  \"texts\": [\n    [\n      \"bad \xef\xbf\xbd byte\",\n"
            "      \"x\"\n    ]\n  ]\n}");
}

}  // namespace
}  // namespace tvar::test
