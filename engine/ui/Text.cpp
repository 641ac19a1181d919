/*
 * Cuts the string into lines of plain and bold runs and answers size queries from them. Lines() is
 * the only parser, and both PlainText and the size estimate read its result, so they agree on what
 * counts as a tag. The parsed lines are kept in mutable members and rebuilt on demand by the next
 * call after an input has changed.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"

namespace tvar::ui {

std::span<const EnumName<TextAlign>> UiEnumNames(TextAlign) {
  static constexpr EnumName<TextAlign> n[] = {
      {"UpperLeft", TextAlign::UpperLeft},       {"UpperCenter", TextAlign::UpperCenter},
      {"UpperRight", TextAlign::UpperRight},     {"MiddleLeft", TextAlign::MiddleLeft},
      {"MiddleCenter", TextAlign::MiddleCenter}, {"MiddleRight", TextAlign::MiddleRight},
      {"LowerLeft", TextAlign::LowerLeft},       {"LowerCenter", TextAlign::LowerCenter},
      {"LowerRight", TextAlign::LowerRight}};
  return n;
}
std::span<const EnumName<HorizontalWrapMode>> UiEnumNames(HorizontalWrapMode) {
  static constexpr EnumName<HorizontalWrapMode> n[] = {{"Wrap", HorizontalWrapMode::Wrap},
                                                       {"Overflow", HorizontalWrapMode::Overflow}};
  return n;
}
std::span<const EnumName<VerticalWrapMode>> UiEnumNames(VerticalWrapMode) {
  static constexpr EnumName<VerticalWrapMode> n[] = {{"Truncate", VerticalWrapMode::Truncate},
                                                     {"Overflow", VerticalWrapMode::Overflow}};
  return n;
}

void Text::Describe(TypeTable<Text>& t) {
  t.Name("Text")
      .FieldWith("text",
                 [](Text& self, const Value& v, LoadContext&) -> std::string {
                   if (!v.IsString()) return "expects a string";
                   self.SetText(v.AsString());
                   return {};
                 })
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("bold", &Text::bold)
      .Field("richText", &Text::richText)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow);
  DescribeGraphic(t);
}

Text::Text() {
  color = {0.1f, 0.1f, 0.12f, 1};
  raycastTarget = false;
}

// An equal string leaves the revision alone, so caches keyed on it stay valid. Scene loading also
// comes through here, which makes a loaded string bump the revision.
void Text::SetText(std::string s) {
  if (s == text_) return;
  text_ = std::move(s);
  ++revision_;
}

const std::vector<TextLine>& Text::Lines() const {
  // The revision covers only the string. bold and richText are public fields that change without
  // bumping it, so they are compared as well.
  if (linesRevision_ == revision_ && linesBold_ == bold && linesRich_ == richText) return lines_;
  linesRevision_ = revision_;
  linesBold_ = bold;
  linesRich_ = richText;
  lines_.clear();
  // There is at least one line from here on, which flush relies on when it takes lines_.back(). An
  // empty string thus gives one line without runs.
  lines_.emplace_back();
  int depth = 0;
  std::string cur;
  // Moves the collected characters into a run with the boldness now in force, so it has to run
  // before depth or the line changes. Neighbours of equal boldness merge: with bold set,
  // "a<b>b</b>" gives the single run "ab".
  auto flush = [&] {
    if (cur.empty()) return;
    bool b = bold || depth > 0;
    auto& runs = lines_.back().runs;
    if (!runs.empty() && runs.back().bold == b)
      runs.back().text += cur;
    else
      runs.push_back({cur, b});
    cur.clear();
  };
  const std::string& s = text_;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\n') {
      flush();
      // depth carries over, so a bold tag may span lines: "<b>a", a line feed and "b</b>" give two
      // lines with a bold run each.
      lines_.emplace_back();
      ++i;
    } else if (richText && s.compare(i, 3, "<b>") == 0) {
      flush();
      ++depth;
      i += 3;
    } else if (richText && depth > 0 && s.compare(i, 4, "</b>") == 0) {
      flush();
      --depth;
      i += 4;
    } else {
      cur += s[i++];
    }
  }
  flush();
  return lines_;
}

std::string Text::PlainText() const {
  std::string out;
  const auto& lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    for (auto& r : lines[i].runs)
      out += r.text;
  }
  return out;
}

namespace {
// Characters of UTF-8 text (continuation bytes not counted).
size_t CountChars(const std::string& s) {
  // Continuation bytes have the top bits 10, so a two-byte character such as C3 A9 counts once.
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}
}  // namespace

Vec2 Text::PreferredSize(float maxWidth) const {
  if (Engine* e = GetEngine())
    if (auto* m = e->Service<ITextMeasurer>()) return m->Measure(*this, maxWidth);
  // Estimate: every character half an em wide, lines 1.2 em high.
  float charW = fontSize * 0.5f;
  float lineH = fontSize * 1.2f * lineSpacing;
  float width = 0;
  size_t lineCount = 0;
  for (auto& line : Lines()) {
    size_t n = 0;
    for (auto& r : line.runs)
      n += CountChars(r.text);
    float w = static_cast<float>(n) * charW;
    // An infinite, zero or negative maxWidth means no wrapping, which also keeps the division
    // below valid. With fontSize 40 and lineSpacing 1, 12 characters are 240 wide; at maxWidth 100
    // they take ceil(2.4) = 3 lines, giving 100 by 144.
    if (horizontalOverflow == HorizontalWrapMode::Wrap && std::isfinite(maxWidth) && maxWidth > 0 &&
        w > maxWidth) {
      lineCount += static_cast<size_t>(std::ceil(w / maxWidth));
      width = std::max(width, maxWidth);
    } else {
      lineCount += 1;
      width = std::max(width, w);
    }
  }
  return {width, static_cast<float>(lineCount) * lineH};
}

}  // namespace tvar::ui
