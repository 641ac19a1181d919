// Text layout without GL: line breaks, line feeds, bold runs, alignment, truncation, against
// a table of fixed metrics and against the real faces found through fontconfig.
#include "host/render/TextLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "host/render/FontLibrary.h"

namespace tvar::host {
namespace {

// Regular Latin 10 px wide, bold 12, space 5 (bold 6), Hangul 20; line height 30.
class FixedMetrics final : public GlyphMetricsSource {
 public:
  GlyphMetrics Glyph(char32_t cp, FontStyle style, std::uint32_t px) override {
    GlyphMetrics m;
    bool bold = style == FontStyle::Bold;
    m.key = {bold ? 1u : 0u, static_cast<std::uint32_t>(cp), px};
    if (cp == U' ')
      m.advance = bold ? 6 : 5;
    else if (cp >= 0xAC00 && cp <= 0xD7A3)
      m.advance = 20;
    else
      m.advance = bold ? 12 : 10;
    m.width = cp == U' ' ? 0 : m.advance - 2;
    m.height = 20;
    return m;
  }
  LineMetrics Line(FontStyle, std::uint32_t) override { return {22, 6, 30}; }
};

std::u32string LineText(const TextLayout& l, size_t line) {
  std::u32string s;
  const auto& ln = l.lines[line];
  for (std::uint32_t i = 0; i < ln.glyphCount; ++i)
    s += l.glyphs[ln.firstGlyph + i].codepoint;
  return s;
}

TEST(TextLayout, BreaksLinesAtTheWidth) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::u32string> lines;
    std::vector<float> widths;
  } cases[] = {
      {"aaa bbb ccc", 75, {U"aaa bbb ", U"ccc"}, {65, 30}},
      {"aaa bbb ccc", 200, {U"aaa bbb ccc"}, {100}},
      {"aaa bbb ccc", 30, {U"aaa ", U"bbb ", U"ccc"}, {30, 30, 30}},
      // A word longer than the line breaks between characters.
      {"aaaaaaa", 35, {U"aaa", U"aaa", U"a"}, {30, 30, 10}},
      // Several spaces at a break stay on the line that ended and do not count in its width.
      {"aa   bb", 30, {U"aa   ", U"bb"}, {20, 20}},
      // Width 0: no wrapping at all.
      {"aaa bbb", 0, {U"aaa bbb"}, {65}},
  };
  FixedMetrics m;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.width));
    TextLayoutParams p;
    p.width = c.width;
    TextLayout l = LayoutText(c.text, p, m);
    ASSERT_EQ(l.lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(LineText(l, i), c.lines[i]) << "line " << i;
      EXPECT_FLOAT_EQ(l.lines[i].width, c.widths[i]) << "line " << i;
    }
  }
}

TEST(TextLayout, LineFeedsBreakAndKeepEmptyLines) {
  struct Case {
    const char* text;
    size_t lines;
  } cases[] = {{"ab\ncd", 2}, {"a\n", 2}, {"\n\n", 3}, {"", 0}, {"a\r\nb", 2}};
  FixedMetrics m;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TextLayoutParams p;
    p.width = 1000;
    TextLayout l = LayoutText(c.text, p, m);
    ASSERT_EQ(l.lines.size(), c.lines);
    for (size_t i = 0; i < l.lines.size(); ++i)
      EXPECT_FLOAT_EQ(l.lines[i].baseline, 30.0f * static_cast<float>(i) + 1 + 22) << i;
  }
}

TEST(TextLayout, BoldRunsUseBoldMetricsAndNest) {
  FixedMetrics m;
  TextLayoutParams p;
  TextLayout l = LayoutText("a<b>b<b>c</b>d</b>e</b>", p, m);
  // "</b>" without an opening tag stays as text.
  std::u32string expected = U"abcde</b>";
  ASSERT_EQ(l.glyphs.size(), expected.size());
  const FontStyle styles[] = {FontStyle::Regular, FontStyle::Bold, FontStyle::Bold, FontStyle::Bold,
                              FontStyle::Regular};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(l.glyphs[i].codepoint, expected[i]);
    EXPECT_EQ(l.glyphs[i].style, styles[i]) << i;
  }
  EXPECT_FLOAT_EQ(l.glyphs[4].x, 10 + 12 * 3);
  EXPECT_FLOAT_EQ(l.lines[0].width, 10 + 12 * 3 + 10 + 4 * 10);

  // The element's own bold flag makes everything bold; its closing tag cannot undo that.
  p.bold = true;
  l = LayoutText("x</b>y", p, m);
  for (const auto& g : l.glyphs)
    EXPECT_EQ(g.style, FontStyle::Bold);
  // Rich text off: tags are characters.
  p.bold = false;
  p.richText = false;
  EXPECT_EQ(LayoutText("<b>x</b>", p, m).glyphs.size(), 8u);
}

TEST(TextLayout, AlignmentOffsets) {
  struct Case {
    HAlign h;
    VAlign v;
    float x, top;
  } cases[] = {
      {HAlign::Left, VAlign::Top, 0, 0},
      {HAlign::Center, VAlign::Middle, 40, 35},
      {HAlign::Right, VAlign::Bottom, 80, 70},
      {HAlign::Center, VAlign::Top, 40, 0},
  };
  FixedMetrics m;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.h) * 10 + static_cast<int>(c.v));
    TextLayoutParams p;
    p.width = 100;
    p.height = 100;
    p.hAlign = c.h;
    p.vAlign = c.v;
    TextLayout l = LayoutText("ab", p, m);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_FLOAT_EQ(l.lines[0].offsetX, c.x);
    EXPECT_FLOAT_EQ(l.glyphs[0].x, c.x);
    EXPECT_FLOAT_EQ(l.offsetY, c.top);
    EXPECT_FLOAT_EQ(l.glyphs[0].y, c.top + 1 + 22);  // half leading 1, ascender 22
  }
  // Each line of a centred block has its own offset.
  TextLayoutParams p;
  p.width = 100;
  p.hAlign = HAlign::Center;
  TextLayout l = LayoutText("ab\nabcd", p, m);
  EXPECT_FLOAT_EQ(l.lines[0].offsetX, 40);
  EXPECT_FLOAT_EQ(l.lines[1].offsetX, 30);
}

TEST(TextLayout, TruncateKeepsWholeLinesThatFit) {
  FixedMetrics m;
  TextLayoutParams p;
  p.width = 1000;
  p.height = 65;
  p.truncate = true;
  EXPECT_EQ(LayoutText("a\nb\nc", p, m).lines.size(), 2u);
  p.truncate = false;
  EXPECT_EQ(LayoutText("a\nb\nc", p, m).lines.size(), 3u);
}

TEST(TextLayout, DecodesUtf8AndReplacesInvalidBytes) {
  auto runs = ParseRichText("\xED\x95\x9C\xEA\xB8\x80 \xFF\xC3", false);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, (std::u32string{0xD55C, 0xAE00, U' ', 0xFFFD, 0xFFFD}));
  // An overlong encoding of '/' is not a '/'.
  EXPECT_EQ(ParseRichText("\xC0\xAF", false)[0].text, (std::u32string{0xFFFD, 0xFFFD}));
}

// --- with the faces that fontconfig finds ---

class RealFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto r = FontLibrary::Create();
    ASSERT_TRUE(r) << r.error << " (scripts/setup installs the fonts)";
    fonts_ = r.library.release();
  }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static FontLibrary* fonts_;
};
FontLibrary* RealFonts::fonts_ = nullptr;

TEST_F(RealFonts, HangulLineIsTheSumOfItsAdvances) {
  const char* text =
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\x84\xA0\xED\x83\x9D";  // 한국어 선택
  ASSERT_TRUE(fonts_->HasGlyph(0xD55C, FontStyle::Regular)) << "no Hangul face";
  TextLayoutParams p;
  p.fontSize = 40;
  TextLayout l = LayoutText(text, p, *fonts_);
  ASSERT_EQ(l.lines.size(), 1u);
  float sum = 0;
  for (const auto& g : l.glyphs) {
    EXPECT_TRUE(g.metrics.found) << std::hex << static_cast<unsigned>(g.codepoint);
    sum += fonts_->Glyph(g.codepoint, FontStyle::Regular, 40).advance;
  }
  EXPECT_FLOAT_EQ(l.lines[0].width, sum);
  // Hangul syllables are roughly square: an advance near the em, wider than a Latin letter.
  const float han = fonts_->Glyph(0xD55C, FontStyle::Regular, 40).advance;
  EXPECT_GT(han, 30);
  EXPECT_LE(han, 44);
  EXPECT_GT(han, fonts_->Glyph(U'n', FontStyle::Regular, 40).advance);
  // The Hangul glyph comes from a fallback face, not from the Latin one.
  EXPECT_NE(fonts_->Glyph(0xD55C, FontStyle::Regular, 40).key.face,
            fonts_->Glyph(U'n', FontStyle::Regular, 40).key.face);
}

TEST_F(RealFonts, BoldRunsMeasureWithTheBoldFace) {
  TextLayoutParams p;
  p.fontSize = 32;
  const std::string word = "Wide Mode";
  TextLayout regular = LayoutText(word, p, *fonts_);
  TextLayout bold = LayoutText("<b>" + word + "</b>", p, *fonts_);
  float sum = 0;
  for (char c : word)
    sum += fonts_->Glyph(static_cast<char32_t>(c), FontStyle::Bold, 32).advance;
  EXPECT_FLOAT_EQ(bold.lines[0].width, sum);
  EXPECT_GT(bold.lines[0].width, regular.lines[0].width);
  for (const auto& g : bold.glyphs)
    EXPECT_EQ(g.style, FontStyle::Bold);
  auto chain = fonts_->Chain(FontStyle::Bold);
  ASSERT_FALSE(chain.empty());
  EXPECT_TRUE(chain[0].bold || chain[0].syntheticBold) << chain[0].path;
}

TEST_F(RealFonts, WrapsAtTheRealWidth) {
  TextLayoutParams p;
  p.fontSize = 40;
  TextLayout one = LayoutText("Choose your TV", p, *fonts_);
  ASSERT_EQ(one.lines.size(), 1u);
  p.width = one.lines[0].width - 1;
  TextLayout two = LayoutText("Choose your TV", p, *fonts_);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(LineText(two, 1), U"TV");
  EXPECT_LE(two.lines[0].width, p.width);
  // Line metrics come from the regular face: the baselines are one line height apart.
  LineMetrics lm = fonts_->Line(FontStyle::Regular, 40);
  EXPECT_GT(lm.lineHeight, 40 * 0.9f);
  EXPECT_FLOAT_EQ(two.lines[1].baseline - two.lines[0].baseline, lm.lineHeight);
}

TEST_F(RealFonts, PixelSizeIsRoundedAndGlyphBitmapsMatchMetrics) {
  EXPECT_EQ(PixelSizeFor(39.6f), 40u);
  EXPECT_EQ(PixelSizeFor(0.2f), 1u);
  GlyphMetrics m = fonts_->Glyph(U'H', FontStyle::Regular, 40);
  const GlyphBitmap& bm = fonts_->Bitmap(m.key);
  EXPECT_EQ(static_cast<float>(bm.width), m.width);
  EXPECT_EQ(static_cast<float>(bm.height), m.height);
  EXPECT_GT(bm.height, 20);
  int inked = 0;
  for (auto c : bm.coverage)
    inked += c > 128;
  EXPECT_GT(inked, 50);
}

}  // namespace
}  // namespace tvar::host
