#pragma once
// Text element: a string drawn inside its UI rectangle. The string may carry the rich-text
// bold tag ("<b>...</b>", nestable; an unclosed tag makes the rest bold, a closing tag with no
// opening one is shown as it is; other tags are shown as they are); line feeds break lines.
// Word wrapping inside the rectangle, glyphs and fonts belong to the renderer: this element
// gives it the lines as runs of plain and bold text (Lines()), the font size in canvas
// units, the alignment and the overflow rules. Not a raycast target unless asked.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiEnum.h"

namespace tvar::ui {

enum class TextAlign {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

std::span<const EnumName<TextAlign>> UiEnumNames(TextAlign);
std::span<const EnumName<HorizontalWrapMode>> UiEnumNames(HorizontalWrapMode);
std::span<const EnumName<VerticalWrapMode>> UiEnumNames(VerticalWrapMode);

struct TextRun {
  std::string text;  // UTF-8, no tags, no line feeds
  bool bold = false;
  bool operator==(const TextRun&) const = default;
};
struct TextLine {
  std::vector<TextRun> runs;  // empty for an empty line
  bool operator==(const TextLine&) const = default;
};

class Text;

// Measures laid-out text; the renderer provides it (engine service ui::ITextMeasurer), since
// only it knows the glyphs. Sizes in canvas units.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // The size the text needs when lines may be at most maxWidth wide (wrapping applies only
  // when the element wraps).
  virtual Vec2 Measure(const Text& text, float maxWidth) = 0;
};

class Text : public Reflected<Text, Graphic> {
 public:
  static void Describe(TypeTable<Text>& t);
  Text();

  const std::string& GetText() const { return text_; }
  void SetText(std::string s);

  float fontSize = 40;  // canvas units
  TextAlign alignment = TextAlign::MiddleCenter;
  bool bold = false;      // the whole element; <b> tags make runs bold
  bool richText = true;   // false: tags are plain text
  float lineSpacing = 1;  // multiple of the font's line height
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

  // Bumped on every change of the string, for the renderer's layout cache.
  std::uint64_t Revision() const { return revision_; }

  // The string cut at line feeds, each line a list of runs with their boldness (the
  // element's own bold flag included). Cached until the string changes.
  const std::vector<TextLine>& Lines() const;
  // The string without tags, line feeds kept.
  std::string PlainText() const;

  // The size the text needs at most maxWidth wide, from the engine's ITextMeasurer; without
  // one, an estimate (0.5 em per character, 1.2 em per line) that layouts can work with.
  Vec2 PreferredSize(float maxWidth = std::numeric_limits<float>::infinity()) const;

 private:
  std::string text_;
  std::uint64_t revision_ = 0;
  mutable std::vector<TextLine> lines_;
  mutable std::uint64_t linesRevision_ = ~std::uint64_t{0};
  mutable bool linesBold_ = false;
  mutable bool linesRich_ = true;
};

}  // namespace tvar::ui
