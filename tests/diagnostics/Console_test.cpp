// The log console: cutting messages into numbered lines, the shown text, the console switch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/TextTable.h"
#include "diagnostics/RegisterDiagnosticsTypes.h"
#include "diagnostics/csConsole.h"
#include "diagnostics/csFrame.h"
#include "engine/Log.h"
#include "tests/support/DataHubFixture.h"

namespace tvar::test {
namespace {

// A hub with its overlay: "Console" (text + console) and beneath it "FPS" (text + counter).
class Console : public DataHubFixture {
 protected:
  // The echo is a static setting of Log and not part of the fixture, so TearDown has to turn it on
  // again for the tests that follow.
  void SetUp() override { Log::SetEchoToStderr(false); }
  void TearDown() override { Log::SetEchoToStderr(true); }

  // Creates the overlay and the hub that refers to it in one batch, so the hub finds the complete
  // overlay. isConsole is the hub's console switch, and withText = false leaves the console
  // without a text to write to.
  void Build(bool isConsole, bool withText = true) {
    engine.BeginBatch();
    overlay = engine.CreateObject("Console");
    if (withText) overlay->AddComponent<ui::Text>();
    console = overlay->AddComponent<csConsole>();
    SceneObject* fps = engine.CreateObject("FPS", overlay);
    fps->AddComponent<ui::Text>();
    frame = fps->AddComponent<csFrame>();
    HubSetup s;
    s.isConsole = isConsole;
    s.console = overlay;
    AddHub(engine, s);
    engine.EndBatch();
    // Lines logged while the scene starts may already be in the list. Tests look from this index
    // on, or use it as the number of the last line before their own.
    start = console->listLog.size();
  }
  // The lines added since Build, without their numbers.
  std::vector<std::string> Pieces() const {
    std::vector<std::string> out;
    for (size_t i = start; i < console->listLog.size(); ++i) {
      const std::string& l = console->listLog[i];
      // Cuts at the first '>', which ends the number, so a '>' inside the message is kept.
      out.push_back(l.substr(l.find('>') + 1));
    }
    return out;
  }
  std::string Shown() const { return overlay->GetComponent<ui::Text>()->GetText(); }

  SceneObject* overlay = nullptr;
  csConsole* console = nullptr;
  csFrame* frame = nullptr;
  size_t start = 0;
};

TEST_F(Console, CutsMessagesIntoPiecesOfFiftyUtf16Units) {
  const std::string a49(49, 'a'), a50(50, 'b'), a48(48, 'c');
  const std::string hangul = "\xed\x95\x9c";     // U+D55C: 3 bytes, 1 unit
  const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600: 4 bytes, 2 units
  std::string hangul50;
  for (int i = 0; i < 50; ++i)
    hangul50 += hangul;
  // A message is cut after each full 50 units and what remains becomes the last piece, even when
  // it is empty: 50 units give a full piece and an empty one, 120 give 50, 50 and 20. A surrogate
  // pair is not split: 49 units plus an emoji would make 51, so the first piece ends at 49 and the
  // emoji moves on.
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::string> pieces;
  } cases[] = {
      {"empty", "", {""}},
      {"49", a49, {a49}},
      {"50", a50, {a50, ""}},
      {"120",
       std::string(120, 'x'),
       {std::string(50, 'x'), std::string(50, 'x'), std::string(20, 'x')}},
      {"130",
       std::string(130, 'y'),
       {std::string(50, 'y'), std::string(50, 'y'), std::string(30, 'y')}},
      {"100", std::string(100, 'z'), {std::string(50, 'z'), std::string(50, 'z'), ""}},
      {"50 three-byte characters", hangul50, {hangul50, ""}},
      {"49 three-byte characters and one more",
       hangul50.substr(3) + "!",
       {hangul50.substr(3) + "!", ""}},
      {"a pair ending at unit 50", a48 + emoji, {a48 + emoji, ""}},
      {"a pair across unit 50 goes to the next piece", a49 + emoji, {a49, emoji}},
      {"a pair after unit 50", a50 + emoji, {a50, emoji}},
  };
  // Cases built from two-byte characters: 26 x U+00E9 = 26 units in 52 bytes.
  std::string e26;
  for (int i = 0; i < 26; ++i)
    e26 += "\xc3\xa9";
  Build(true);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Moves the starting point so that Pieces returns the lines of this case alone.
    start = console->listLog.size();
    Log::Info(c.message);
    EXPECT_EQ(Pieces(), c.pieces);
  }
  {
    SCOPED_TRACE("52 two-byte characters");
    start = console->listLog.size();
    Log::Info(e26 + e26);
    // The message has 52 units in 104 bytes. The first piece takes 26 characters and 24 more,
    // which is 48 bytes of the second half, and two characters remain. A cut counted in bytes
    // would end much earlier.
    EXPECT_EQ(Pieces(), (std::vector<std::string>{e26 + e26.substr(0, 48), e26.substr(48)}));
  }
}

TEST_F(Console, LinesAreNumberedOneAfterTheOther) {
  Build(true);
  size_t before = console->LinesReceived();
  Log::Info(std::string(130, 'm'));
  Log::Warning("w");
  // 130 characters make three pieces and the warning makes one, and each piece uses up a number of
  // its own.
  ASSERT_EQ(console->listLog.size(), before + 4);
  // Four digits and the '>' make the five characters compared here.
  auto number = [&](size_t i) { return console->listLog[before + i].substr(0, 5); };
  auto pad = [](size_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04zu>", n);
    return std::string(buf);
  };
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(number(i), pad(before + i + 1));
  EXPECT_EQ(console->listLog[before + 3], pad(before + 4) + "w");
}

TEST_F(Console, ShowsTheNewestThirtyNewestFirst) {
  Build(true);
  // Lines written directly, so that nothing else in the log is counted.
  console->listLog.clear();
  for (int i = 1; i <= 31; ++i)
    console->HandleLog("line " + std::to_string(i), "", LogKind::Log);
  engine.RunFrames(1);
  std::string expected;
  for (int i = 31; i >= 2; --i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04zu>line %d\n", start + static_cast<size_t>(i), i);
    expected += buf;
  }
  EXPECT_EQ(Shown(), expected);
  // Checks the expectation itself: 31 down to 2 is 30 lines.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 30);
}

TEST_F(Console, FewLinesAreAllShown) {
  Build(true);
  console->listLog.clear();
  console->HandleLog("a", "", LogKind::Log);
  // An error is numbered and shown in the same form as a plain log line.
  console->HandleLog("b", "", LogKind::Error);
  engine.RunFrames(1);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%04zu>b\n%04zu>a\n", start + 2, start + 1);
  EXPECT_EQ(Shown(), expected);
}

TEST_F(Console, RebuildsOnlyWhenLinesWereAdded) {
  Build(true);
  Log::Info("first");
  engine.RunFrames(1);
  EXPECT_NE(Shown().find(">first\n"), std::string::npos);
  // A rebuild replaces the whole text, so the marker survives only as long as none takes place.
  overlay->GetComponent<ui::Text>()->SetText("marker");
  engine.RunFrames(3);
  EXPECT_EQ(Shown(), "marker") << "no new line, no rebuild";
  Log::Info("second");
  Log::Info("third");
  EXPECT_EQ(Shown(), "marker") << "rebuilt by the frame, not by the log";
  engine.RunFrames(1);
  // Position 4 is right behind the four digits of the first line, so the newest message stands on
  // top.
  EXPECT_EQ(Shown().find(">third\n"), 4u) << Shown();
  EXPECT_EQ(console->iCount, static_cast<int>(console->LinesReceived()));
}

TEST_F(Console, NumbersGrowBeyondFourDigitsAndOldLinesMayBeDropped) {
  Build(true);
  size_t first = console->LinesReceived();
  // Fills up to number 9999, whatever was logged at startup, so that the next line is the first
  // with five digits.
  for (size_t i = first; i < 9999; ++i)
    console->HandleLog("x", "", LogKind::Log);
  console->HandleLog("last", "", LogKind::Log);
  EXPECT_EQ(console->LinesReceived(), 10000u);
  EXPECT_EQ(console->listLog.back(), "10000>last");
  EXPECT_EQ(console->listLog[console->listLog.size() - 2], "9999>x");
  // The list is capped while LinesReceived goes on counting, so numbers must come from the counter
  // and not from the size of the list.
  EXPECT_LE(console->listLog.size(), csConsole::kMaxKeptLines);
  engine.RunFrames(1);
  // The 18 characters are 11 for the first line and 7 for the second, line feeds included.
  EXPECT_EQ(Shown().substr(0, 18), "10000>last\n9999>x\n");
}

TEST_F(Console, WithoutTextLinesAreStillCollected) {
  Build(true, /*withText=*/false);
  EXPECT_TRUE(console->isActive);
  EXPECT_FALSE(console->textLog);
  size_t before = console->LinesReceived();
  Log::Info("kept");
  // Frames have to pass with no text to write to, and the line must still be counted.
  engine.RunFrames(2);
  EXPECT_EQ(console->LinesReceived(), before + 1);
}

TEST_F(Console, SwitchedOffItCollectsAndShowsNothing) {
  Build(false);
  EXPECT_FALSE(overlay->ActiveSelf());
  Log::Info("not collected");
  overlay->SetActive(true);  // shown later by hand: still never initialised
  Log::Info("still not collected");
  engine.RunFrames(3);
  EXPECT_FALSE(console->isActive);
  EXPECT_FALSE(frame->isActive);
  EXPECT_TRUE(console->listLog.empty());
  // Neither text was ever written, although the overlay was active during the last frames.
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(frame->Owner()->GetComponent<ui::Text>()->GetText(), "");
}

TEST_F(Console, ADestroyedConsoleIsNeverCalled) {
  Build(true);
  Log::Info("before");
  size_t lines = console->listLog.size();
  engine.Destroy(overlay);
  // The component's memory is kept until the end of the frame: a call would still land.
  Log::Info("after");
  // The pointer may still be read at this point. After the next frame it may not, which is why the
  // rest of the test watches a listener of its own.
  EXPECT_EQ(console->listLog.size(), lines);
  engine.RunFrames(1);
  // The console's callback must be gone with its memory: the log still reaches every other
  // listener exactly once (the sanitizer build catches a call into freed memory here).
  int delivered = 0;
  ScopedLogCallback other([&](std::string_view, std::string_view, LogKind) { ++delivered; });
  Log::Info("after the memory is gone");
  EXPECT_EQ(delivered, 1);
}

TEST_F(Console, InitIsAnOperationAndRegistersOnce) {
  Build(true);
  ASSERT_NE(TypeOf<csConsole>().FindOp("Init"), nullptr);
  overlay->Broadcast("Init");  // a second Init
  // Taken after the second Init, so that anything logged by it is not counted. With two registered
  // callbacks the message below would add two lines.
  size_t before = console->listLog.size();
  Log::Info("once");
  EXPECT_EQ(console->listLog.size(), before + 1);
}

TEST(DiagnosticsTypes, RegisteredByName) {
  // A registry of its own shows that the types come from this one call and not from an earlier
  // registration.
  TypeRegistry registry;
  RegisterDiagnosticsTypes(registry);
  ASSERT_NE(registry.Find("csConsole"), nullptr);
  ASSERT_NE(registry.Find("csFrame"), nullptr);
  EXPECT_NE(registry.Find("csFrame")->FindOp("Init"), nullptr);
}

TEST(Utf16Prefix, NeverEndsInsideACharacter) {
  // Limit and result use different measures: max and units count UTF-16 units, bytes is the length
  // of the prefix. For \"a\" and an emoji, a limit of 2 leaves room for one more unit where the
  // emoji needs two, so the prefix is 1 byte. A limit of 3 takes all 5 bytes.
  struct Case {
    std::string text;
    size_t max, bytes, units;
  } cases[] = {
      {"abc", 2, 2, 2},
      {"\xc3\xa9\xc3\xa9", 1, 2, 1},
      {"a\xf0\x9f\x98\x80", 2, 1, 1},
      {"a\xf0\x9f\x98\x80", 3, 5, 3},
      {"\xff\xfe", 1, 1, 1},  // stray bytes: one unit each
      {"\xe2\x82", 5, 2, 2},  // a truncated sequence
      {"", 50, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(QuoteField(c.text));
    // The odd start value shows that the count is written in each case, even for an empty text.
    size_t units = 99;
    EXPECT_EQ(Utf16Prefix(c.text, c.max, &units), c.bytes);
    EXPECT_EQ(units, c.units);
  }
}

}  // namespace
}  // namespace tvar::test
