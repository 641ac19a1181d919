/*
 * Lays text out in stages, each working on the result of the one before. ParseRichText decodes the
 * bytes into styled runs, LayoutText flattens these into one item per character with its metrics,
 * and a greedy pass cuts the items into index ranges, one per line. Truncation comes before
 * vertical alignment because the offset depends on how many lines remain. Only then are pen
 * positions assigned, so breaking never has to move a placed glyph.
 */
#include "host/render/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace tvar::host {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i past it. Overlong forms, surrogates and
// truncated sequences become U+FFFD, consuming one byte so that the rest resynchronises.
char32_t DecodeOne(std::string_view s, size_t& i) {
  // The caller guarantees i < s.size().
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // Smallest code point that needs this length. The bytes C0 80 decode to 0, which is below 0x80,
  // and are rejected as overlong.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

bool IsSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000;
}

// Ideographs and kana break anywhere; Hangul, like Latin, breaks at spaces.
bool BreaksAnywhere(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x3400 && c <= 0x4DBF);
}

// One character to place. Carriage returns never become items; line feeds do, with empty metrics.
struct Item {
  char32_t cp;
  FontStyle style;
  GlyphMetrics m;
};

}  // namespace

std::vector<StyledRun> ParseRichText(std::string_view utf8, bool startBold, bool richText) {
  std::vector<StyledRun> runs;
  int boldDepth = startBold ? 1 : 0;
  auto style = [&] { return boldDepth > 0 ? FontStyle::Bold : FontStyle::Regular; };
  auto append = [&](char32_t c) {
    // A new run starts only when a character arrives in another style, so empty tag pairs leave no
    // empty runs and "<b>a</b><b>b</b>" gives one bold run.
    if (runs.empty() || runs.back().style != style()) runs.push_back({{}, style()});
    runs.back().text.push_back(c);
  };
  size_t i = 0;
  while (i < utf8.size()) {
    if (richText && utf8[i] == '<') {
      if (utf8.substr(i, 3) == "<b>") {
        ++boldDepth;
        i += 3;
        continue;
      }
      // The floor is 1 for text that starts bold, so an unmatched closing tag cannot end the base
      // style. It falls through and is shown character by character.
      if (utf8.substr(i, 4) == "</b>" && boldDepth > (startBold ? 1 : 0)) {
        --boldDepth;
        i += 4;
        continue;
      }
    }
    append(DecodeOne(utf8, i));
  }
  return runs;
}

std::uint32_t PixelSizeFor(float fontSize) {
  if (!(fontSize >= 1)) return 1;  // also NaN
  // Rounds halves up, so 40.5 becomes 41. The cap is applied first, which keeps infinity and huge
  // sizes within lround's range.
  return static_cast<std::uint32_t>(std::lround(std::min(fontSize, 4096.0f)));
}

TextLayout LayoutText(std::string_view utf8, const TextLayoutParams& p,
                      GlyphMetricsSource& metrics) {
  TextLayout out;
  out.pixelSize = PixelSizeFor(p.fontSize);
  const std::uint32_t px = out.pixelSize;

  std::vector<Item> items;
  for (const auto& run : ParseRichText(utf8, p.bold, p.richText))
    for (char32_t c : run.text) {
      // Makes CR LF count as one line break.
      if (c == U'\r') continue;
      GlyphMetrics m{};
      if (c != U'\n') m = metrics.Glyph(c, run.style, px);
      items.push_back({c, run.style, m});
    }

  // Lines as [begin, end) ranges over items, the line feed itself excluded.
  struct Range {
    size_t begin, end;
  };
  std::vector<Range> ranges;
  const bool wrap = p.wrap && p.width > 0;
  size_t begin = 0;
  float width = 0;
  size_t lastBreak = SIZE_MAX;  // items before this index may end the line
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (it.cp == U'\n') {
      ranges.push_back({begin, i});
      begin = i + 1;
      width = 0;
      lastBreak = SIZE_MAX;
      continue;
    }
    // A break is allowed before an ideograph as well as after it.
    if (BreaksAnywhere(it.cp) && i > begin) lastBreak = i;
    // Spaces never start a new line themselves, so they may hang past the edge, and i > begin
    // gives every wrapped line at least one item. With a width of 100 and 20 per character, "aaa
    // bbb" overflows at the second b (120) and is cut after the space.
    if (wrap && !IsSpace(it.cp) && i > begin && width + it.m.advance > p.width) {
      // A word longer than the line has no break opportunity and is split right before the
      // character that does not fit.
      size_t cut = (lastBreak != SIZE_MAX && lastBreak > begin) ? lastBreak : i;
      ranges.push_back({begin, cut});
      begin = cut;
      // Spaces at the break belong to the line that ended.
      while (begin < i && IsSpace(items[begin].cp))
        ++begin;
      width = 0;
      // Characters between the cut and i move to the new line, so their advances count there: in
      // the example above, the first b brings 20.
      for (size_t k = begin; k < i; ++k)
        width += items[k].m.advance;
      lastBreak = SIZE_MAX;
    }
    width += it.m.advance;
    if (IsSpace(it.cp) || BreaksAnywhere(it.cp)) lastBreak = i + 1;
  }
  // Text ending in a line feed gets a last empty line, while empty text has no lines at all.
  if (!items.empty()) ranges.push_back({begin, items.size()});

  const LineMetrics lm = metrics.Line(FontStyle::Regular, px);
  const float lineHeight = lm.lineHeight * p.lineSpacing;
  if (p.truncate && lineHeight > 0) {
    // Only whole lines that fit the rectangle's height are kept.
    auto fit = static_cast<size_t>(std::max(0.0f, std::floor(p.height / lineHeight + 1e-4f)));
    // A height of 100 with lines of 30 keeps 3. The small addition above keeps a line whose exact
    // fit was rounded down slightly.
    if (ranges.size() > fit) ranges.resize(fit);
  }
  // Splits the spare line height evenly above and below the glyphs. Ascender 30, descender 10 and
  // line height 48 give 4, so a top-aligned first baseline sits at 34. Tight line spacing makes it
  // negative.
  const float halfLeading = (lineHeight - lm.ascender - lm.descender) * 0.5f;
  out.textHeight = lineHeight * static_cast<float>(ranges.size());
  switch (p.vAlign) {
    case VAlign::Top:
      out.offsetY = 0;
      break;
    case VAlign::Middle:
      // Negative when the text is taller than the rectangle, so it overflows equally at both ends.
      out.offsetY = (p.height - out.textHeight) * 0.5f;
      break;
    case VAlign::Bottom:
      out.offsetY = p.height - out.textHeight;
      break;
  }

  for (size_t li = 0; li < ranges.size(); ++li) {
    const Range r = ranges[li];
    LaidOutLine line;
    line.baseline = out.offsetY + lineHeight * static_cast<float>(li) + halfLeading + lm.ascender;
    float w = 0;
    for (size_t k = r.begin; k < r.end; ++k) {
      w += items[k].m.advance;
      // Width is recorded only at visible characters: inner spaces count, trailing ones do not
      // shift centred or right-aligned text.
      if (!IsSpace(items[k].cp)) line.width = w;
    }
    switch (p.hAlign) {
      case HAlign::Left:
        line.offsetX = 0;
        break;
      case HAlign::Center:
        line.offsetX = (p.width - line.width) * 0.5f;
        break;
      case HAlign::Right:
        line.offsetX = p.width - line.width;
        break;
    }
    line.firstGlyph = static_cast<std::uint32_t>(out.glyphs.size());
    float x = line.offsetX;
    // Trailing spaces are placed as well, so a glyph's x can lie beyond the line's width.
    for (size_t k = r.begin; k < r.end; ++k) {
      const Item& it = items[k];
      out.glyphs.push_back(
          {it.m, x, line.baseline, it.style, it.cp, static_cast<std::uint32_t>(li)});
      x += it.m.advance;
    }
    line.glyphCount = static_cast<std::uint32_t>(out.glyphs.size()) - line.firstGlyph;
    out.lines.push_back(line);
  }
  return out;
}

}  // namespace tvar::host
