#pragma once
// Text layout: turns a UTF-8 string with the rich-text bold tag into glyphs placed inside a
// rectangle, with line breaks at the rectangle's width, explicit line feeds and alignment.
// GL-free and FreeType-free: glyph metrics come through GlyphMetricsSource (FontLibrary is the
// real one), so the layout is tested without pixels.
//
// Coordinates are pixels relative to the rectangle's top-left corner, x right, y down; a
// glyph's position is its pen origin on the baseline.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvar::host {

enum class FontStyle : std::uint8_t { Regular, Bold };

// Identifies one rasterisable glyph: the face it comes from, its index in that face and the
// whole pixel size it is drawn at.
struct GlyphKey {
  std::uint32_t face = 0;
  std::uint32_t glyphIndex = 0;
  std::uint32_t pixelSize = 0;
  constexpr bool operator==(const GlyphKey&) const = default;
};

struct GlyphMetrics {
  GlyphKey key;
  float advance = 0;   // pen advance in pixels
  float bearingX = 0;  // bitmap left edge from the pen
  float bearingY = 0;  // bitmap top edge above the baseline
  float width = 0;     // bitmap size in pixels
  float height = 0;
  bool found = true;  // false: no face had the character; a replacement box's metrics
};

struct LineMetrics {
  float ascender = 0;    // above the baseline, positive
  float descender = 0;   // below the baseline, positive
  float lineHeight = 0;  // baseline to baseline
};

class GlyphMetricsSource {
 public:
  virtual ~GlyphMetricsSource() = default;
  // Metrics of one character in a style at a whole pixel size; the source picks the face
  // (a fallback face for characters the primary face lacks).
  virtual GlyphMetrics Glyph(char32_t codepoint, FontStyle style, std::uint32_t pixelSize) = 0;
  // Metrics of the style's primary face at that size; every line of a text uses the regular
  // face's line metrics so that bold runs do not shift baselines.
  virtual LineMetrics Line(FontStyle style, std::uint32_t pixelSize) = 0;
};

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Middle, Bottom };

struct TextLayoutParams {
  float width = 0;      // the rectangle; lines break at this width when wrap is on
  float height = 0;     // for vertical alignment only: text that overflows is still laid out
  float fontSize = 40;  // pixels; rounded to a whole pixel size, at least 1
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool bold = false;  // the whole text starts bold; <b> nests on top
  bool wrap = true;
  float lineSpacing = 1;  // factor on the face's line height
  bool richText = true;   // false: "<b>" is shown as it is
  bool truncate = false;  // drop the lines that do not fit the height entirely
};

struct PlacedGlyph {
  GlyphMetrics metrics;
  float x = 0;  // pen origin, from the rectangle's left
  float y = 0;  // baseline, from the rectangle's top
  FontStyle style = FontStyle::Regular;
  char32_t codepoint = 0;
  std::uint32_t line = 0;
};

struct LaidOutLine {
  float width = 0;    // sum of advances, trailing spaces excluded
  float offsetX = 0;  // alignment offset of the line's start
  float baseline = 0;
  std::uint32_t firstGlyph = 0;  // into TextLayout::glyphs
  std::uint32_t glyphCount = 0;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;  // spaces included (they have no bitmap)
  std::vector<LaidOutLine> lines;
  float textHeight = 0;  // lines x line height
  float offsetY = 0;     // vertical alignment offset of the first line's top
  std::uint32_t pixelSize = 0;
};

// One run of the string in one style, tags removed.
struct StyledRun {
  std::u32string text;
  FontStyle style = FontStyle::Regular;
  constexpr bool operator==(const StyledRun&) const = default;
};

// Decodes UTF-8 (invalid bytes become U+FFFD) and splits it at "<b>" and "</b>" tags, which
// nest; an unclosed tag runs to the end, a closing tag without an opening one stays as text,
// and so do other tags and a lone '<'.
std::vector<StyledRun> ParseRichText(std::string_view utf8, bool startBold, bool richText = true);

std::uint32_t PixelSizeFor(float fontSize);

TextLayout LayoutText(std::string_view utf8, const TextLayoutParams& params,
                      GlyphMetricsSource& metrics);

}  // namespace tvar::host
