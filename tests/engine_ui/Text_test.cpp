/*
 * Checks how a Text splits its string into lines of bold and regular runs, how its revision
 * follows the string, and where its preferred size comes from. Most tests read a Text that stands
 * alone, with no scene object. The size test needs an Engine, because the measurer that replaces
 * the built-in estimate is registered there as a service.
 */
#include <gtest/gtest.h>

#include "tests/engine_ui/UiFixture.h"

namespace tvar::ui::test {
namespace {

using Runs = std::vector<std::vector<TextRun>>;

// Keeps just the runs of each line, so that expected values can be written as nested braces.
Runs RunsOf(const Text& t) {
  Runs out;
  for (auto& l : t.Lines())
    out.push_back(l.runs);
  return out;
}

// Expected values nest as lines, then runs, then a string with its bold flag. Neighbouring pieces
// of the same weight join into one run, as in "abc" for the nested tags. An empty line is a line
// without runs, and the empty string still gives one such line.
TEST(TextLines, BoldTagsAndLineBreaks) {
  struct Case {
    const char* name;
    const char* text;
    bool rich, bold;
    Runs want;
    const char* plain;
  } cases[] = {
      {"plain", "55 inch", true, false, {{{"55 inch", false}}}, "55 inch"},
      {"bold runs",
       "<b>W</b> 1 X <b>H</b> 2",
       true,
       false,
       {{{"W", true}, {" 1 X ", false}, {"H", true}, {" 2", false}}},
       "W 1 X H 2"},
      {"line feeds", "a\n\nb", true, false, {{{"a", false}}, {}, {{"b", false}}}, "a\n\nb"},
      {"bold across a line break",
       "<b>a\nb</b>c",
       true,
       false,
       {{{"a", true}}, {{"b", true}, {"c", false}}},
       "a\nbc"},
      {"nested tags", "<b>a<b>b</b>c</b>d", true, false, {{{"abc", true}, {"d", false}}}, "abcd"},
      {"stray closing tag is text", "a</b>b", true, false, {{{"a</b>b", false}}}, "a</b>b"},
      {"unclosed tag bolds the rest", "a<b>b", true, false, {{{"a", false}, {"b", true}}}, "ab"},
      {"other tags are text", "<i>x</i>", true, false, {{{"<i>x</i>", false}}}, "<i>x</i>"},
      {"no rich text", "<b>x</b>", false, false, {{{"<b>x</b>", false}}}, "<b>x</b>"},
      {"bold element", "x<b>y</b>", true, true, {{{"xy", true}}}, "xy"},
      {"empty", "", true, false, {{}}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text t;
    t.richText = c.rich;
    t.bold = c.bold;
    t.SetText(c.text);
    EXPECT_EQ(RunsOf(t), c.want);
    EXPECT_EQ(t.PlainText(), c.plain);
  }
}

TEST(TextLines, CacheFollowsTheStringAndFlags) {
  Text t;
  t.SetText("<b>a</b>");
  auto rev = t.Revision();
  EXPECT_EQ(RunsOf(t), (Runs{{{"a", true}}}));
  t.SetText("<b>a</b>");  // unchanged
  EXPECT_EQ(t.Revision(), rev);
  t.SetText("b");
  EXPECT_GT(t.Revision(), rev);
  EXPECT_EQ(RunsOf(t), (Runs{{{"b", false}}}));
  // A plain field with no setter to announce the change, so the lines have to notice it when they
  // are next read.
  t.bold = true;
  EXPECT_EQ(RunsOf(t), (Runs{{{"b", true}}}));
}

// Gives sizes that the estimate would not, and keeps the width it was asked for, so a test can
// tell that it was used.
class FixedMeasurer final : public ITextMeasurer {
 public:
  Vec2 Measure(const Text& text, float maxWidth) override {
    lastWidth = maxWidth;
    return {static_cast<float>(text.PlainText().size()) * 10, 33};
  }
  float lastWidth = 0;
};

TEST(TextSize, PreferredSizeComesFromTheRenderersMeasurer) {
  Engine engine;
  SceneObject* o = engine.CreateObject("T");
  Text* t = o->AddComponent<Text>();
  t->SetText("abcd");
  t->fontSize = 20;
  // Without a measurer: an estimate of half an em per character, 1.2 em per line.
  EXPECT_NEAR(t->PreferredSize().x, 40, 1e-4f);
  // One line of 1.2 x 20 = 24. The width above is 4 characters x 0.5 x 20 = 40.
  EXPECT_NEAR(t->PreferredSize().y, 24, 1e-4f);
  t->SetText("abcd\nab");
  // The longest line alone sets the width: "abcd" gives 40 again, while two lines give 2 x 24 =
  // 48.
  EXPECT_NEAR(t->PreferredSize().x, 40, 1e-4f);
  EXPECT_NEAR(t->PreferredSize().y, 48, 1e-4f);
  // At 10 units a character, 30 holds three of them. With "ab" that makes three lines, 3 x 24 =
  // 72.
  EXPECT_NEAR(t->PreferredSize(30).y, 72, 1e-4f);  // "abcd" wraps into two lines
  FixedMeasurer m;
  engine.SetService<ITextMeasurer>(&m);
  // The line feed counts as a character here: 7 x 10 = 70.
  EXPECT_EQ(t->PreferredSize(250), (Vec2{70, 33}));
  EXPECT_EQ(m.lastWidth, 250);
}

TEST(TextDefaults, NotARaycastTarget) {
  Text t;
  EXPECT_FALSE(t.raycastTarget);
  Image i;
  EXPECT_TRUE(i.raycastTarget);
  RawImage r;
  EXPECT_TRUE(r.raycastTarget);
}

}  // namespace
}  // namespace tvar::ui::test
