// The model dictionary built from the size table: the table's shape, the whitelist, the
// fields of the model and size records, and malformed tables.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/CatalogueJson.h"
#include "data/TextTable.h"
#include "data/csData.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

// Builds a hub from table text held in memory and looks at the dictionary and the authoring errors
// that come out. The Load helpers pair the text with a small catalogue that acts as whitelist, so
// a row has to match both a model code and a size there to show up. Tests that loop over cases
// call LoadIn with an engine of their own, while the others use the fixture's engine.
class SizeTableRead : public DataHubFixture {
 protected:
  static CommonData DefaultCatalogue() {
    // A SizeRow left at its defaults is AA at 55 inches, which this catalogue offers, so a test
    // needs to set just the columns it is about.
    return Catalogue({Thumb("AA", {55, 65}), Thumb("BB", {43})});
  }
  // A hub in `e` whose catalogue offers AA at 55 and 65 and BB at 43, loading `table`.
  static csData* LoadIn(Engine& e, std::string table, CommonData catalogue = DefaultCatalogue()) {
    HubSetup s;
    s.catalogue = std::move(catalogue);
    s.sizeTable = std::move(table);
    return MakeHubIn(e, s);
  }
  csData* Load(std::string table, CommonData catalogue = DefaultCatalogue()) {
    return LoadIn(engine, std::move(table), std::move(catalogue));
  }
  // The one size record of the one model of a table with one row.
  const Common::ContentInfoSize& OneSize(csData* hub) {
    // These checks are non-fatal because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a reference. The reference points into the hub's
    // dictionary and is valid only as long as that engine and record exist.
    EXPECT_EQ(hub->dicContent.Size(), 1u);
    const Common::ContentInfo& info = hub->dicContent.AtPosition(0).second;
    EXPECT_TRUE(info.listSize);
    EXPECT_EQ(info.listSize->size(), 1u);
    return info.listSize->front();
  }
  static std::vector<std::string> Keys(const csData* hub) {
    std::vector<std::string> keys;
    for (auto& [k, v] : hub->dicContent)
      keys.push_back(k);
    return keys;
  }
};

TEST_F(SizeTableRead, GroupsTheIntegerDimensions) {
  // Each field is parsed as a 32-bit integer and written back with a comma between groups of three
  // digits. Leading blanks, a plus sign and leading zeros therefore vanish: \"007\" becomes 7, and
  // \"-1500\" becomes -1,500 with no comma after the sign. The last two cases are the ends of the
  // 32-bit range.
  struct Case {
    const char* field;
    const char* stored;
  } cases[] = {{"1234", "1,234"},
               {" 80", "80"},
               {"0", "0"},
               {"-1500", "-1,500"},
               {"+7", "7"},
               {"007", "7"},
               {"1000000", "1,000,000"},
               {"2147483647", "2,147,483,647"},
               {"-2147483648", "-2,147,483,648"}};
  // The five grouped fields, each with the slot it lands in.
  struct Slot {
    const char* name;
    // The member pointer selects the column to write in the row. The result sits one struct
    // deeper, in sSizeStand or sSizeWall, which a single member pointer cannot reach, hence the
    // function.
    std::string SizeRow::*field;
    std::function<const std::string&(const Common::ContentInfoSize&)> stored;
  } slots[] = {
      {"stand width", &SizeRow::standW,
       [](const Common::ContentInfoSize& s) -> const std::string& { return s.sSizeStand.w; }},
      {"stand depth", &SizeRow::standD,
       [](const Common::ContentInfoSize& s) -> const std::string& { return s.sSizeStand.d; }},
      {"stand height", &SizeRow::standH,
       [](const Common::ContentInfoSize& s) -> const std::string& { return s.sSizeStand.h; }},
      {"wall width", &SizeRow::wallW,
       [](const Common::ContentInfoSize& s) -> const std::string& { return s.sSizeWall.w; }},
      {"wall height", &SizeRow::wallH,
       [](const Common::ContentInfoSize& s) -> const std::string& { return s.sSizeWall.h; }},
  };
  // Five slots times nine cases give 45 separate hubs. Running all values through all columns also
  // shows up two columns that were swapped.
  for (auto& slot : slots)
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(slot.name) + " " + QuoteField(c.field));
      SizeRow row;
      // The other columns keep their defaults, so the row stays valid and whitelisted.
      row.*slot.field = c.field;
      auto e = MakeEngine();  // one hub per case: the hub is a singleton
      csData* hub = LoadIn(*e, SizeTable({row}));
      EXPECT_EQ(slot.stored(OneSize(hub)), c.stored);
      EXPECT_TRUE(e->AuthoringErrors().empty());
    }
}

TEST_F(SizeTableRead, KeepsTextFieldsAsWritten) {
  SizeRow row;
  // Blanks on both sides and the decimal point must survive, although an integer column would drop
  // the blank and reject the point.
  row.wallD = " 24.9 ";
  // The word null is ordinary text here and does not become an empty detail.
  row.sizeDetail = "null";
  row.name = " Spaced  Name ";
  row.detail = "";
  csData* hub = Load(SizeTable({row}));
  const auto& size = OneSize(hub);
  EXPECT_EQ(size.sSizeWall.d, " 24.9 ") << "the wall depth is neither parsed nor grouped";
  EXPECT_EQ(size.sDetail, "null");
  const auto& info = *hub->dicContent.Find(std::string_view("AA"));
  EXPECT_EQ(info.sName, " Spaced  Name ");
  EXPECT_EQ(info.sDetail, "");
  EXPECT_EQ(size.iSize, 55);
  // Loading the table leaves both content objects unset.
  EXPECT_FALSE(size.objContentStand);
  EXPECT_FALSE(size.objContentWall);
}

TEST_F(SizeTableRead, ProductLineNumbers) {
  // Numbers 1 to 4 select a product line, and 0, 5 and -1 fall back to NONE. The row is kept even
  // then, as the size check below requires. A leading blank is accepted, as in the dimension
  // columns.
  struct Case {
    const char* number;
    Common::ContentType type;
  } cases[] = {{"0", Common::ContentType::NONE},   {"1", Common::ContentType::AURELIN},
               {"2", Common::ContentType::VANTIX}, {"3", Common::ContentType::MOROVA},
               {"4", Common::ContentType::SELQUA}, {"5", Common::ContentType::NONE},
               {"-1", Common::ContentType::NONE},  {" 2", Common::ContentType::VANTIX}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.number);
    auto e = MakeEngine();
    SizeRow row;
    row.line = c.number;
    csData* hub = LoadIn(*e, SizeTable({row}));
    ASSERT_EQ(hub->dicContent.Size(), 1u);
    EXPECT_EQ(hub->dicContent.AtPosition(0).second.eType, c.type);
  }
}

TEST_F(SizeTableRead, TableShape) {
  SizeRow a, b;
  // Both rows are AA at sizes the catalogue offers, so a table yields at most one model and the
  // number of sizes tells how many rows were read.
  b.inch = "65";
  const std::string header = std::string(kSizeHeader);
  // The first line is dropped whatever it holds: in the last case row a stands there and is lost,
  // which leaves one size from row b. A final line feed does not start another row, and a missing
  // one does not lose the last row.
  struct Case {
    const char* what;
    std::string text;
    size_t sizes;
  } cases[] = {
      {"empty text", "", 0},
      {"header without line feed", header, 0},
      {"header and line feed", header + "\n", 0},
      {"one row without line feed", header + "\n" + a.Csv(), 1},
      {"last row without line feed is read", header + "\n" + a.Csv() + "\n" + b.Csv(), 2},
      {"two rows", header + "\n" + a.Csv() + "\n" + b.Csv() + "\n", 2},
      {"carriage returns", header + "\r\n" + a.Csv() + "\r\n" + b.Csv() + "\r\n", 2},
      {"carriage returns, no final line feed", header + "\r\n" + a.Csv() + "\r\n" + b.Csv(), 2},
      {"header line not read even if it is a row", a.Csv() + "\n" + b.Csv() + "\n", 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = MakeEngine();
    csData* hub = LoadIn(*e, c.text);
    // Even an empty text or a lone header counts as a valid table with no rows.
    EXPECT_TRUE(e->AuthoringErrors().empty());
    size_t sizes = 0;
    for (auto& [k, info] : hub->dicContent)
      sizes += info.listSize ? info.listSize->size() : 0;
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(hub->dicContent.Size(), c.sizes ? 1u : 0u);
  }
}

TEST_F(SizeTableRead, CarriageReturnRowsLoadLikeLineFeedRows) {
  SizeRow a, b;
  b.inch = "65";
  // Sort is the last column, so this is the field a carriage return before the line feed ends up
  // next to. The value differs from the default to make the final check meaningful.
  b.sort = "20";
  std::string expect;
  {
    // The inner scope ends this engine before the second hub is loaded, because the hub is a
    // singleton. The JSON is kept as a string and outlives it.
    auto e = MakeEngine();
    expect = CatalogueToJson(*LoadIn(*e, SizeTable({a, b})));
  }
  std::string crlf = std::string(kSizeHeader) + "\r\n" + a.Csv() + "\r\n" + b.Csv() + "\r\n";
  csData* cr = Load(crlf);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(CatalogueToJson(*cr), expect);
  // The model record takes its sort order from the last row, here the one ending in \"20\" and a
  // carriage return.
  EXPECT_EQ(cr->dicContent.Find(std::string_view("AA"))->iShorOrder, 20);
}

TEST_F(SizeTableRead, TwoRowsOfOneModelMakeOneRecordDecidedByTheLastRow) {
  SizeRow first, second;
  // Name, detail, product line, installation type and sort order belong to the model, so the
  // second row overwrites them. Inches, dimensions and size detail belong to the size record, so
  // the first row's values must still be there afterwards.
  second.inch = "65";
  second.name = "AA Second";
  second.detail = "second detail";
  second.line = "2";
  second.install = "1";
  second.sort = "40";
  second.standW = "1446";
  second.sizeDetail = "Weight 22.6 kg";
  csData* hub = Load(SizeTable({first, second}));
  ASSERT_EQ(hub->dicContent.Size(), 1u);
  const auto& info = *hub->dicContent.Find(std::string_view("AA"));
  EXPECT_EQ(info.sModel, "AA");
  EXPECT_EQ(info.sName, "AA Second");
  EXPECT_EQ(info.sDetail, "second detail");
  EXPECT_EQ(info.eType, Common::ContentType::VANTIX);
  EXPECT_EQ(info.iInstallDefault, 1);
  EXPECT_EQ(info.iShorOrder, 40);
  ASSERT_TRUE(info.listSize);
  ASSERT_EQ(info.listSize->size(), 2u);
  EXPECT_EQ((*info.listSize)[0].iSize, 55);
  EXPECT_EQ((*info.listSize)[0].sSizeStand.w, "1,234");
  EXPECT_EQ((*info.listSize)[0].sDetail, "null");
  EXPECT_EQ((*info.listSize)[1].iSize, 65);
  EXPECT_EQ((*info.listSize)[1].sSizeStand.w, "1,446");
  EXPECT_EQ((*info.listSize)[1].sDetail, "Weight 22.6 kg");
}

TEST_F(SizeTableRead, WhitelistUsesTheFirstThumbnailEntryOnly) {
  // Two separate textures make it possible to tell from the pointer which AA entry was used.
  auto image1 = std::make_shared<Texture>(1, 1);
  auto image2 = std::make_shared<Texture>(1, 1);
  CommonData catalogue = Catalogue(
      {Thumb("AA", {55}, image1), Thumb("AA", {65}, image2), Thumb("BB", {43}), Thumb("aa", {65})});
  SizeRow aa55, aa65, bb50, cc55;
  aa65.inch = "65";  // listed only by the second AA entry and by "aa"
  bb50.model = "BB";
  bb50.inch = "50";   // BB's only row, not offered: BB is absent
  cc55.model = "CC";  // no entry at all
  csData* hub = Load(SizeTable({aa55, aa65, bb50, cc55}), catalogue);
  // AA at 65 is dropped although the second AA entry lists it, BB loses its only row, and CC has
  // no entry. Being skipped by the whitelist is not an authoring error.
  EXPECT_EQ(Keys(hub), (std::vector<std::string>{"AA"}));
  const auto& info = *hub->dicContent.Find(std::string_view("AA"));
  ASSERT_EQ(info.listSize->size(), 1u);
  EXPECT_EQ(info.listSize->front().iSize, 55);
  EXPECT_EQ(info.texThumbnail, image1) << "the thumbnail of the first entry";
  EXPECT_TRUE(Errors().empty());

  // The static queries must follow the same rule as the table reading: first entry with exactly
  // this code, then its list of sizes. \"aa\" is therefore a model of its own that offers 65 but
  // not 55.
  EXPECT_TRUE(csData::isCheck("AA", 55));
  EXPECT_FALSE(csData::isCheck("AA", 65));
  EXPECT_FALSE(csData::isCheck("aa", 55)) << "model codes compare exactly";
  EXPECT_TRUE(csData::isCheck("aa", 65));
  EXPECT_FALSE(csData::isCheck("CC", 55));
  EXPECT_EQ(csData::GetThumnail("AA"), image1);
  EXPECT_EQ(csData::GetThumnail("BB"), nullptr);
  EXPECT_EQ(csData::GetThumnail("CC"), nullptr);
}

TEST_F(SizeTableRead, DictionaryKeepsTheOrderOfFirstRows) {
  // The catalogue lists the models in a different order from the table, so a dictionary that
  // followed the catalogue or the alphabet would fail. M3X has an entry with no sizes, which
  // offers nothing.
  CommonData catalogue = Catalogue(
      {Thumb("A9", {65}), Thumb("VC7", {55, 65}), Thumb("VT7", {50, 55}), Thumb("M3X", {})});
  auto row = [](const char* model, const char* inch) {
    SizeRow r;
    r.model = model;
    r.inch = inch;
    // An equal sort value for all rows keeps that column from explaining the resulting order.
    r.sort = "30";
    return r;
  };
  // The second VT7 row comes after VC7 but joins the existing VT7 record, so the model keeps its
  // first position.
  csData* hub = Load(SizeTable({row("VT7", "50"), row("M3X", "43"), row("VC7", "55"),
                                row("VT7", "55"), row("A9", "65"), row("VC7", "65")}),
                     catalogue);
  EXPECT_EQ(Keys(hub), (std::vector<std::string>{"VT7", "VC7", "A9"}));
  EXPECT_EQ(hub->dicContent.Find(std::string_view("VT7"))->listSize->size(), 2u);
}

TEST_F(SizeTableRead, ReplacesTheDictionaryWhenRunAgain) {
  csData* hub = Load(SizeTable({SizeRow{}}));
  // Plants a model that no table row contains. The second run has to remove it, and AA must end
  // with one size rather than two, so the dictionary is rebuilt and not added to.
  hub->dicContent["ZZ"].sModel = "ZZ";
  hub->SetSizeData();
  EXPECT_EQ(Keys(hub), (std::vector<std::string>{"AA"}));
  EXPECT_EQ(hub->dicContent.Find(std::string_view("AA"))->listSize->size(), 1u);
}

TEST_F(SizeTableRead, MalformedRowsAreAuthoringErrorsNamingFileLineAndField) {
  // Returns the text of a default row with a single column replaced, so the expected message can
  // concern that column alone.
  auto with = [](std::string SizeRow::*field, const char* value) {
    SizeRow r;
    r.*field = value;
    return r.Csv();
  };
  SizeRow good;
  // BB as the good row makes its key distinguishable from the AA rows that follow.
  good.model = "BB";
  good.inch = "43";
  const std::string p = "assets/data/size_table.csv:3: ";
  // 2147483648 is one above the 32-bit maximum and is refused rather than wrapped. A carriage
  // return behind a bad number stays in the quoted text as \\r. An empty line inside the table
  // counts as a row with one empty field, unlike the end of the text after the last line feed.
  struct Case {
    std::string badRow;
    std::string message;
  } cases[] = {
      {with(&SizeRow::standW, "12a4"),
       p + "field 6 (width with stand, mm): \"12a4\" is not an integer"},
      {with(&SizeRow::line, ""), p + "field 3 (product-line number): \"\" is not an integer"},
      {with(&SizeRow::inch, "55.0"),
       p + "field 5 (diagonal in inches): \"55.0\" is not an integer"},
      {with(&SizeRow::standD, "2147483648"),
       p + "field 7 (depth with stand, mm): \"2147483648\" is not an integer"},
      {with(&SizeRow::standH, "1 2"),
       p + "field 8 (height with stand, mm): \"1 2\" is not an integer"},
      {with(&SizeRow::wallW, "+-1"),
       p + "field 9 (width for wall mounting, mm): \"+-1\" is not an integer"},
      {with(&SizeRow::wallH, "x"),
       p + "field 11 (height for wall mounting, mm): \"x\" is not an integer"},
      {with(&SizeRow::install, "wall"),
       p + "field 13 (default installation type): \"wall\" is not an integer"},
      {with(&SizeRow::sort, "1x\r"),
       p + "field 14 (sort order within the product line): \"1x\\r\" is not an integer"},
      {"1,AA,AA Name,1,detail,55,1234,250,800,1234,24.9,700,null,0",
       p + "14 fields, a data row needs at least 15"},
      {"", p + "1 field, a data row needs at least 15"},
      // A row the whitelist would skip is still checked: the table itself is malformed.
      {"1,CC,CC Name,1,detail,55,1234,250,800,1234,24.9,700,null,0,zz",
       p + "field 14 (sort order within the product line): \"zz\" is not an integer"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto e = MakeEngine();
    // Line 2 is good, line 3 bad, line 4 good: reading stops at line 3.
    SizeRow after;
    // AA at 65 is on the whitelist, so a second key would appear if reading went on past the bad
    // row.
    after.inch = "65";
    csData* hub = LoadIn(*e, std::string(kSizeHeader) + "\n" + good.Csv() + "\n" + c.badRow + "\n" +
                                 after.Csv() + "\n");
    // Fatal because the next line takes element 0. Exactly one message also shows that a bad row
    // is reported once.
    ASSERT_EQ(e->AuthoringErrors().size(), 1u);
    EXPECT_EQ(e->AuthoringErrors()[0], c.message);
    EXPECT_EQ(Keys(hub), (std::vector<std::string>{"BB"})) << "the dictionary as far as built";
  }
}

}  // namespace
}  // namespace tvar::test
