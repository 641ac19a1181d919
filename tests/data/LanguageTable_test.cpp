// The text rows built from the language table, and the localised text component.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/csData.h"
#include "data/csLocal.h"
#include "engine/Log.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class LanguageTable : public DataHubFixture {
 protected:
  // Builds a hub from the given table with the language list cut or extended to `languages`, since
  // that count decides how many texts a row must have. With 0, a row without texts is accepted.
  static csData* LoadIn(Engine& e, std::string table, size_t languages = 2) {
    HubSetup s;
    s.languageTable = std::move(table);
    s.catalogue.listLanguageData.resize(languages);
    return MakeHubIn(e, s);
  }
};

TEST_F(LanguageTable, RowsAndTexts) {
  const std::string h = "Id,Key,English,Korean,\n";
  // Fields 0 and 1 and the last field are not texts, so 0,k,Hello,Annyeong, splits into five
  // fields and leaves two. The last field is also where a carriage return ends up, so files with
  // either line ending give the same rows.
  struct Case {
    const char* what;
    std::string text;
    Rows rows;
  } cases[] = {
      {"empty text", "", {}},
      {"header only", h, {}},
      {"header without line feed", "Id,Key,English,Korean,", {}},
      {"five fields give two texts", h + "0,k,Hello,Annyeong,\n", {{"Hello", "Annyeong"}}},
      {"last row without line feed is read", h + "0,k,A,B,\n1,k,C,D,", {{"A", "B"}, {"C", "D"}}},
      {"carriage return stays in the skipped last field",
       h + "0,k,A,B,\r\n1,k,C,D,\r\n",
       {{"A", "B"}, {"C", "D"}}},
      {"carriage returns, last row without line feed",
       h + "0,k,A,B,\r\n1,k,C,D,",
       {{"A", "B"}, {"C", "D"}}},
      {"texts as stored", h + "0,k,a## b,\\n x ,\n", {{"a## b", "\\n x "}}},
      {"empty texts count", h + "0,k,,,\n", {{"", ""}}},
      {"more texts than languages are kept", h + "0,k,A,B,C,\n", {{"A", "B", "C"}}},
      {"text id is the row position, not field 0",
       h + "7,k,A,B,\n3,k,C,D,\n",
       {{"A", "B"}, {"C", "D"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case, gone at the end of it: a hub added while an earlier one lives
    // would destroy itself and read no table.
    auto e = MakeEngine();
    csData* hub = LoadIn(*e, c.text);
    EXPECT_TRUE(e->AuthoringErrors().empty());
    EXPECT_EQ(hub->listLangauge, c.rows);
  }
}

TEST_F(LanguageTable, RowWithTooFewFieldsHasNoTextsWithoutLanguages) {
  // 0,k,A has three fields, and A, being last, is no text; 0,k has only two, so the count has to
  // stop at zero instead of going to -1. Both still take a row, which keeps later text ids in
  // step.
  csData* hub = LoadIn(engine, "h\n0,k,A\n0,k\n", 0);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(hub->listLangauge, (Rows{{}, {}}));
}

TEST_F(LanguageTable, RowsWithFewerTextsThanLanguagesAreAuthoringErrors) {
  const std::string p = "assets/data/language_table.csv:3: ";
  // The text for language n sits in field 2 + n, so Korean, language 1, is field 3. The row
  // 1,k,A,B fails though both words are there: without a closing comma B is the last field and is
  // dropped.
  struct Case {
    const char* row;
    std::string message;
  } cases[] = {
      {"1,k,Only,", p + "field 3 (text for language 1, \"Korean\") is missing: 1 text(s) for 2 "
                        "languages (a row ends with one field after its last text)"},
      {"1,k,A,B", p + "field 3 (text for language 1, \"Korean\") is missing: 1 text(s) for 2 "
                      "languages (a row ends with one field after its last text)"},
      {"1,k,A", p + "field 2 (text for language 0, \"English\") is missing: 0 text(s) for 2 "
                    "languages (a row ends with one field after its last text)"},
      {"", p + "field 2 (text for language 0, \"English\") is missing: 0 text(s) for 2 "
               "languages (a row ends with one field after its last text)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto e = MakeEngine();
    HubSetup s;
    s.languageTable = "Id,Key,English,Korean,\n0,k,A,B,\n" + std::string(c.row) + "\n2,k,C,D,\n";
    csData* hub = MakeHubIn(*e, s);
    ASSERT_EQ(e->AuthoringErrors().size(), 1u);
    EXPECT_EQ(e->AuthoringErrors()[0], c.message);
    EXPECT_EQ(hub->listLangauge, (Rows{{"A", "B"}})) << "reading stopped at the bad row";
  }
}

// A UI root with localised labels, created in one batch after the hub, as the interface is.
class LocalText : public DataHubFixture {
 protected:
  void SetUp() override {
    HubSetup s;
    // Row 0 stores ## for a comma and a backslash with an n for a line break, since the real
    // characters would split the field or the row.
    s.languageTable =
        "Id,Key,English,Korean,\n"
        "0,greeting,Hello## "
        "world,\xec\x95\x88\xeb\x85\x95\\n\xed\x95\x98\xec\x84\xb8\xec\x9a\x94,\n"
        "1,plain,Stand,Korean stand,\n";
    engine.BeginBatch();
    // The hub goes in before the labels, so its rows are ready when the labels first look up their
    // text.
    hub = AddHub(engine, s);
    ui = engine.CreateObject("UI");
    screen = engine.CreateObject("Screen", ui);
    label = AddLabel(screen, "Label", 0);
    engine.EndBatch();
  }
  // A batch of its own (nested in SetUp's), so that iIndex is set before the first refresh.
  csLocal* AddLabel(SceneObject* parent, const char* name, int index) {
    engine.BeginBatch();
    SceneObject* o = engine.CreateObject(name, parent);
    // Added before csLocal, which looks for a text element on its own object when it is enabled.
    o->AddComponent<ui::Text>();
    auto* local = o->AddComponent<csLocal>();
    local->iIndex = index;
    engine.EndBatch();
    return local;
  }
  static std::string Shown(const csLocal* l) { return l->text->GetText(); }
  // Storing the language changes nothing on screen by itself; shown labels read it when the
  // broadcast reaches them, so it must be set first.
  void ChangeLanguage(int language) {
    hub->userSetting.iLanguage = language;
    ui->Broadcast("SetLangaugeText");
  }

  csData* hub = nullptr;
  SceneObject* ui = nullptr;
  SceneObject* screen = nullptr;
  csLocal* label = nullptr;
  const std::string korean = "\xec\x95\x88\xeb\x85\x95\n\xed\x95\x98\xec\x84\xb8\xec\x9a\x94";
};

TEST_F(LocalText, ShowsItsRowWithCommasAndLineBreaksTurnedBack) {
  ASSERT_TRUE(label->text);
  EXPECT_EQ(label->text.Get(), label->Owner()->GetComponent<ui::Text>());
  EXPECT_EQ(Shown(label), "Hello, world");
  EXPECT_EQ(hub->listLangauge[0][0], "Hello## world") << "the row itself stays raw";
  ChangeLanguage(1);
  EXPECT_EQ(Shown(label), korean);
  EXPECT_EQ(hub->listLangauge[0][1].find('\n'), std::string::npos);
}

TEST_F(LocalText, Replacements) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {{"a\\nb", "a\nb"}, {"a##b", "a,b"},   {"\\n##\\n", "\n,\n"},    {"###", ",#"},
               {"\\\\n", "\\\n"}, {"#\\n#", "#\n#"}, {"no marks", "no marks"}, {"\\", "\\"},
               {"", ""}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Changes the stored row in place, at column 0 because language 0 is chosen; the new label
    // reads it on its first refresh. Marks are taken from left to right, so ### gives a comma and
    // one #, while # signs with something between them stay.
    hub->listLangauge[1][0] = c.stored;
    csLocal* l = AddLabel(screen, "Extra", 1);
    EXPECT_EQ(Shown(l), c.shown);
    engine.Destroy(l->Owner());
  }
}

TEST_F(LocalText, HiddenTextShowsTheNewLanguageWhenShown) {
  screen->SetActive(false);
  ChangeLanguage(1);
  EXPECT_EQ(Shown(label), "Hello, world") << "a hidden text does not hear the broadcast";
  // Enabling refreshes the text as the broadcast does, so a hidden screen catches up without
  // anyone tracking what it missed.
  screen->SetActive(true);
  EXPECT_EQ(Shown(label), korean);
}

TEST_F(LocalText, SwitchingBackAndForthEndsInTheLastLanguage) {
  csLocal* second = AddLabel(screen, "Second", 1);
  for (int language : {1, 0, 1, 1, 0})
    ChangeLanguage(language);
  EXPECT_EQ(Shown(label), "Hello, world");
  EXPECT_EQ(Shown(second), "Stand");
  ChangeLanguage(1);
  EXPECT_EQ(Shown(second), "Korean stand");
}

// Start-up checks every authored id (tests/e2e/bad-data.sh); an id set at run time that is
// not a row is one error line, never an authoring error that would end the run.
TEST_F(LocalText, TextIdOutsideTheRowsIsLoggedOnceAndLeavesTheText) {
  // With two rows the valid ids are 0 and 1, so 2 is the first past the end and -1 the first
  // below.
  for (int index : {2, -1}) {
    SCOPED_TRACE(index);
    std::vector<std::string> errors;
    ScopedLogCallback capture([&](std::string_view m, std::string_view, LogKind k) {
      if (k == LogKind::Error) errors.emplace_back(m);
    });
    SceneObject* o = engine.CreateObject("Bad", screen);
    o->AddComponent<ui::Text>()->SetText("kept");
    engine.BeginBatch();
    auto* local = o->AddComponent<csLocal>();
    local->iIndex = index;
    engine.EndBatch();
    ChangeLanguage(1);
    ChangeLanguage(0);
    // The first refresh and two language changes all meet the bad id, yet give one line, so the
    // component has to remember that it has reported it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "UI/Screen/Bad: csLocal.iIndex: text id " + std::to_string(index) +
                             " is not a row of assets/data/language_table.csv (2 text rows)");
    EXPECT_TRUE(Errors().empty()) << "the run goes on";
    EXPECT_EQ(Shown(local), "kept");
    engine.Destroy(o);
  }
}

TEST_F(LocalText, LanguageOutsideTheRowLeavesTheTextWithOneWarning) {
  std::vector<std::string> warnings;
  ScopedLogCallback capture([&](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Warning) warnings.emplace_back(m);
  });
  // Each row has two texts, so 5 is past the end. The second call checks that a repeat adds no
  // warning.
  ChangeLanguage(5);
  ChangeLanguage(5);
  EXPECT_EQ(Shown(label), "Hello, world");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("UI/Screen/Label"), std::string::npos) << warnings[0];
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LocalText, WithoutHubOrTextNothingHappens) {
  SceneObject* o = engine.CreateObject("NoText", screen);
  auto* local = o->AddComponent<csLocal>();
  EXPECT_FALSE(local->text);
  local->SetLangaugeText();  // no text element: nothing to do, no crash
  // A text element added later is taken when the component is next enabled.
  o->AddComponent<ui::Text>();
  o->SetActive(false);
  o->SetActive(true);
  ASSERT_TRUE(local->text);
  EXPECT_EQ(Shown(local), "Hello, world");

  engine.Destroy(hub->Owner());
  // A marker text: without a hub the refresh must return before it writes, so "after" stays.
  local->text->SetText("after");
  local->SetLangaugeText();
  EXPECT_EQ(Shown(local), "after");
}

}  // namespace
}  // namespace tvar::test
