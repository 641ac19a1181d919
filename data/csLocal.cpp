/*
 * Turns a text id and the hub's current language into the string on a text element. Being enabled
 * and the reflected operation lead to the same lookup: the row by iIndex, the column by language,
 * then the two replacements on a copy of the entry. Either index can fail its check, and each kind
 * of failure has its own flag so that one does not silence the other.
 */
#include "data/csLocal.h"

#include <string>
#include <string_view>

#include "data/csData.h"
#include "platform/Log.h"

void csLocal::Describe(tvar::TypeTable<csLocal>& t) {
  t.Name("csLocal")
      .Field("iIndex", &csLocal::iIndex)
      .Field("text", &csLocal::text)
      .Op("SetLangaugeText", &csLocal::SetLangaugeText);
}

namespace {

// One pass from left to right, so inserted text is not searched again: turning "##" into "," makes
// "a###b" into "a,#b". from must not be empty, or start would never advance.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  for (size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(s, start, at - start);
    out.append(to);
  }
  if (start == 0) return;  // nothing replaced
  out.append(s, start, std::string::npos);
  s = std::move(out);
}

}  // namespace

std::string csLocal::CheckTextId(const csData& hub, std::int32_t iIndex) {
  const size_t rows = hub.listLangauge.size();
  // The sign is tested before the cast, which would turn -1 into a huge unsigned index.
  if (iIndex >= 0 && static_cast<size_t>(iIndex) < rows) return {};
  std::string table = hub.dataLangauge ? hub.dataLangauge->path : "(no language table)";
  return "text id " + std::to_string(iIndex) + " is not a row of " + table + " (" +
         std::to_string(rows) + " text rows)";
}

void csLocal::OnCreate() {
  text = GetComponent<tvar::ui::Text>();
}

void csLocal::OnEnable() {
  if (!text) text = GetComponent<tvar::ui::Text>();
  SetLangaugeText();
}

void csLocal::SetLangaugeText() {
  csData* hub = csData::instance.Get();
  if (!hub || !text) return;
  const auto& rows = hub->listLangauge;
  if (std::string wrong = CheckTextId(*hub, iIndex); !wrong.empty()) {
    // Start-up has checked every text id of the scenes and templates; one met here was set
    // at run time. The text stays as it is and the run goes on.
    if (!indexReported_) {
      indexReported_ = true;
      tvar::Log::Error(Owner()->Path() + ": csLocal.iIndex: " + wrong);
    }
    return;
  }
  const auto& row = rows[static_cast<size_t>(iIndex)];
  const std::int32_t language = hub->userSetting.iLanguage;
  if (language < 0 || static_cast<size_t>(language) >= row.size()) {
    if (!languageReported_) {
      languageReported_ = true;
      tvar::Log::Warning(Owner()->Path() + ": csLocal: language index " + std::to_string(language) +
                         " is beyond the " + std::to_string(row.size()) + " texts of text id " +
                         std::to_string(iIndex));
    }
    return;
  }
  // A copy, because the replacements below must not alter the hub's table.
  std::string s = row[static_cast<size_t>(language)];
  ReplaceAll(s, "\\n", "\n");
  ReplaceAll(s, "##", ",");
  text->SetText(std::move(s));
}
