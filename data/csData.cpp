/*
 * Turns the authored tables into the hub's lookup data at start-up and answers questions about the
 * catalogue asset afterwards. OnCreate claims `instance`, then runs SetSizeData and SetLangauge,
 * which split each table row into fields and store the results in dicContent and listLangauge.
 * Size rows are filtered by dataContent.listContentThumnail, so the asset has to be read before
 * OnCreate runs. The static lookups go through `instance` and give null, or false for isCheck,
 * while there is no hub.
 */
#include "data/csData.h"

#include <algorithm>
#include <unordered_map>

#include "data/CatalogueAsset.h"
#include "data/NumberFormat.h"
#include "data/TextTable.h"
#include "platform/Log.h"

tvar::Ref<csData> csData::instance;

// Only dataContent has its own reader, since its value is a path whose file must be parsed.
// dicContent and listLangauge are not listed because OnCreate builds them.
void csData::Describe(tvar::TypeTable<csData>& t) {
  t.Name("csData")
      .FieldWith("dataContent",
                 [](csData& self, const tvar::Value& v, tvar::LoadContext& ctx) {
                   return ReadCatalogueAsset(v, ctx, self.dataContent);
                 })
      .Field("dataSize", &csData::dataSize)
      .Field("dataLangauge", &csData::dataLangauge)
      .Field("sBaseUrl", &csData::sBaseUrl)
      .Field("sServerUrl", &csData::sServerUrl)
      .Field("isConsole", &csData::isConsole)
      .Field("objConsole", &csData::objConsole);
}

namespace {

// Falls back to the log when the hub has no engine, so that the message is not lost.
void ReportAuthoring(const csData& hub, const std::string& message) {
  if (tvar::Engine* e = hub.GetEngine())
    e->ReportAuthoringError(message);
  else
    tvar::Log::Error(message);
}

std::string Where(const tvar::TextAsset& asset, int line) {
  return asset.path + ":" + std::to_string(line) + ": ";
}

// The integer fields of a size-table row, with what they hold for messages.
struct IntField {
  int index;
  const char* meaning;
};
// Each index addresses both the split row and the array of parsed numbers, so it must stay below
// kSizeTableFields. Fields 1, 2, 4, 10 and 12 are taken as text; field 0 is not read.
constexpr IntField kIntFields[] = {
    {3, "product-line number"},
    {5, "diagonal in inches"},
    {6, "width with stand, mm"},
    {7, "depth with stand, mm"},
    {8, "height with stand, mm"},
    {9, "width for wall mounting, mm"},
    {11, "height for wall mounting, mm"},
    {13, "default installation type"},
    {14, "sort order within the product line"},
};
// The highest index used plus one. The short-row message spells out 15 itself and has to change
// with it.
constexpr size_t kSizeTableFields = 15;

// The table counts from 1 and the enum from 0, so a plain cast would be off by one: 1 is AURELIN,
// whose value is 0. Other numbers become NONE without an error.
Common::ContentType ProductLine(std::int32_t number) {
  switch (number) {
    case 1:
      return Common::ContentType::AURELIN;
    case 2:
      return Common::ContentType::VANTIX;
    case 3:
      return Common::ContentType::MOROVA;
    case 4:
      return Common::ContentType::SELQUA;
    default:
      return Common::ContentType::NONE;
  }
}

// The result points into the hub's list and holds only while that list is unchanged.
const Common::ContentInfoThumnail* FirstThumbnail(std::string_view sModel) {
  csData* hub = csData::instance.Get();
  if (!hub) return nullptr;
  for (auto& t : hub->dataContent.listContentThumnail)
    if (t.sModel == sModel) return &t;
  return nullptr;
}

}  // namespace

void csData::OnCreate() {
  if (instance) {
    // A scene holding a hub was loaded again while the first one lives.
    GetEngine()->Destroy(Owner());
    return;
  }
  // Must come before SetSizeData, which reads the whitelist through `instance`: with none set,
  // every row would be skipped as not offered.
  instance = this;
  SetSizeData();
  SetLangauge();
  // Both tables have been read by now, so receivers of "Init" can already use them.
  if (isConsole) {
    if (tvar::SceneObject* console = objConsole.Get()) {
      console->SetActive(true);
      console->Broadcast("Init", {}, tvar::BroadcastMode::RequireReceiver);
    } else {
      tvar::Log::Error(Owner()->Path() + ": csData: isConsole is set but objConsole is none");
    }
  } else if (tvar::SceneObject* console = objConsole.Get()) {
    console->SetActive(false);
  }
  Owner()->KeepOnLoad();
}

void csData::SetSizeData() {
  dicContent.Clear();
  if (!dataSize) {
    ReportAuthoring(*this, Owner()->Path() + ": csData field dataSize: no size table");
    return;
  }
  // The first thumbnail entry of each model code: the entry that isCheck and GetThumnail
  // consult, found once instead of once per row.
  std::unordered_map<std::string_view, const Common::ContentInfoThumnail*> firstEntry;
  // try_emplace keeps the first entry of a repeated code, matching FirstThumbnail. Keys and
  // pointers refer into the hub's list, which must not change while the map is in use.
  if (csData* hub = instance.Get())
    for (auto& t : hub->dataContent.listContentThumnail)
      firstEntry.try_emplace(t.sModel, &t);

  const tvar::TextAsset& table = *dataSize;
  std::vector<std::string_view> f;
  f.reserve(kSizeTableFields + 1);
  tvar::ForEachTableRow(table.text, [&](std::string_view row, int line) {
    tvar::SplitFields(row, ',', f);
    // Extra fields are ignored. In a row of exactly 15, a carriage return ends up in field 14,
    // where ParseInt32 accepts it as white space.
    if (f.size() < kSizeTableFields) {
      ReportAuthoring(*this, Where(table, line) + std::to_string(f.size()) +
                                 (f.size() == 1 ? " field" : " fields") +
                                 ", a data row needs at least 15");
      // Ends the whole table, not just this row; models from earlier rows stay in the dictionary.
      return false;
    }
    std::int32_t v[kSizeTableFields] = {};
    // Runs before the whitelist test, so a bad number is reported even in the row of a model that
    // is not offered.
    for (const IntField& field : kIntFields)
      if (!tvar::ParseInt32(f[field.index], v[field.index])) {
        ReportAuthoring(*this, Where(table, line) + "field " + std::to_string(field.index) + " (" +
                                   field.meaning + "): " + tvar::QuoteField(f[field.index]) +
                                   " is not an integer");
        return false;
      }

    auto entry = firstEntry.find(f[1]);
    if (entry == firstEntry.end()) return true;  // the model is not offered
    const auto& offered = entry->second->listSize;
    // With [55, 65] offered, a row for 77 is skipped without a message.
    if (std::find(offered.begin(), offered.end(), v[5]) == offered.end()) return true;

    // Reached only after both whitelist tests, so a model without an accepted row gets no entry
    // and each entry has at least one size.
    Common::ContentInfo* info = dicContent.Find(f[1]);
    if (!info) info = dicContent.TryEmplace(std::string(f[1])).first;
    // Model-level fields: every accepted row of the model overwrites them.
    info->sModel = f[1];
    info->sName = f[2];
    info->eType = ProductLine(v[3]);
    info->sDetail = f[4];
    info->iInstallDefault = v[13];
    info->iShorOrder = v[14];
    info->texThumbnail = entry->second->texThumbnail;

    Common::ContentInfoSize size;
    size.iSize = v[5];
    size.sSizeStand = Common::SizeDetail(tvar::FormatGrouped(v[6]), tvar::FormatGrouped(v[7]),
                                         tvar::FormatGrouped(v[8]));
    // The wall depth is a display text ("24.9"): kept as written.
    size.sSizeWall = Common::SizeDetail(tvar::FormatGrouped(v[9]), std::string(f[10]),
                                        tvar::FormatGrouped(v[11]));
    size.sDetail = f[12];
    if (!info->listSize) info->listSize = std::make_shared<std::vector<Common::ContentInfoSize>>();
    // Rows are not checked for duplicates: two accepted rows with the same model and diagonal give
    // two records.
    info->listSize->push_back(std::move(size));
    return true;
  });
}

void csData::SetLangauge() {
  listLangauge.clear();
  if (!dataLangauge) {
    ReportAuthoring(*this, Owner()->Path() + ": csData field dataLangauge: no language table");
    return;
  }
  const tvar::TextAsset& table = *dataLangauge;
  const auto& languages = dataContent.listLanguageData;
  std::vector<std::string_view> f;
  tvar::ForEachTableRow(table.text, [&](std::string_view row, int line) {
    tvar::SplitFields(row, ',', f);
    // Fields 0 and 1 and the last field are not texts.
    size_t texts = f.size() > 3 ? f.size() - 3 : 0;
    // With two languages, "7,x,Hello,end" has 4 fields and so 1 text; the message names field 3
    // and language 1. Rows of up to three fields count as 0 texts, because the unsigned
    // subtraction would wrap below zero.
    if (texts < languages.size()) {
      ReportAuthoring(*this, Where(table, line) + "field " + std::to_string(2 + texts) +
                                 " (text for language " + std::to_string(texts) + ", " +
                                 tvar::QuoteField(languages[texts].sName) +
                                 ") is missing: " + std::to_string(texts) + " text(s) for " +
                                 std::to_string(languages.size()) +
                                 " languages (a row ends with one field after its last text)");
      return false;
    }
    std::vector<std::string> rowTexts;
    rowTexts.reserve(texts);
    // Texts beyond the number of languages are kept too. A carriage return at the row's end sits
    // in the last field and so never reaches a text.
    for (size_t i = 2; i < 2 + texts; ++i)
      rowTexts.emplace_back(f[i]);
    // The row's position becomes its text id; field 0 is not consulted, so reordering the table's
    // rows changes the ids.
    listLangauge.push_back(std::move(rowTexts));
    return true;
  });
}

// The same test that SetSizeData applies to each row, but with a search through the list on each
// call.
bool csData::isCheck(std::string_view sModel, std::int32_t iSize) {
  const Common::ContentInfoThumnail* t = FirstThumbnail(sModel);
  return t && std::find(t->listSize.begin(), t->listSize.end(), iSize) != t->listSize.end();
}

std::shared_ptr<tvar::Texture> csData::GetThumnail(std::string_view sModel) {
  const Common::ContentInfoThumnail* t = FirstThumbnail(sModel);
  return t ? t->texThumbnail : nullptr;
}

const std::vector<Common::LanguageInfo>* csData::GetLanguageData() {
  csData* hub = instance.Get();
  return hub ? &hub->dataContent.listLanguageData : nullptr;
}

const std::vector<Common::TypeInfo>* csData::GetTypeData() {
  csData* hub = instance.Get();
  return hub ? &hub->dataContent.listTypeData : nullptr;
}

// The pointer leads to the name inside the hub's list, not to a copy, so it must not outlive the
// hub.
const std::string* csData::GetTypeDataName(Common::ContentType type) {
  csData* hub = instance.Get();
  if (!hub) return nullptr;
  for (auto& t : hub->dataContent.listTypeData)
    if (t.eType == type) return &t.sName;
  return nullptr;
}
