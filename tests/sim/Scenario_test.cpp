// Scenario scripts: the parser on a table of good and bad lines, and runs against a real
// engine with the simulated device, driven by the fixed step.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Text.h"
#include "platform/Settings.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"

namespace tvar::sim {
namespace {

// --- parsing ---

ScenarioCommand ParseOne(const std::string& line) {
  // No default time-out is passed, so the parser's own applies.
  ScenarioParse p = ParseScenario(line, "t.txt");
  EXPECT_TRUE(p.ok()) << (p.errors.empty() ? "" : p.errors[0]);
  EXPECT_EQ(p.scenario.commands.size(), 1u);
  // The expectations above do not stop the test, so an empty result must not be indexed. The
  // caller then gets a blank command and fails on its own checks.
  return p.scenario.commands.empty() ? ScenarioCommand{} : p.scenario.commands[0];
}

TEST(ScenarioParse, GoodLines) {
  using Op = ScenarioOp;
  // Fields that a command does not use are expected to stay 0 or empty. Waits without a timeout
  // get 30 s from the parser, and expect-log carries that 30 too. `str` is the text after quotes
  // and escapes are resolved, so a backslash and n in the script become a real newline.
  struct Case {
    const char* line;
    Op op;
    double seconds;
    std::int64_t number;
    const char* str;
  } cases[] = {
      {"wait 1.5", Op::Wait, 1.5, 0, ""},
      {"wait 0", Op::Wait, 0, 0, ""},
      {"frames 10", Op::Frames, 0, 10, ""},
      {"frames 0", Op::Frames, 0, 0, ""},
      {"back", Op::Back, 0, 0, ""},
      {"release", Op::Release, 0, 0, ""},  // see PressAndRelease
      {"wait-screen 3", Op::WaitScreen, 30, 3, ""},
      {"wait-screen 3 timeout 5", Op::WaitScreen, 5, 3, ""},
      {"wait-log \"Permission Deine\" timeout 2", Op::WaitLog, 2, 0, "Permission Deine"},
      {"wait-log PermissionDeine", Op::WaitLog, 30, 0, "PermissionDeine"},
      {"expect-log \"a \\\"quoted\\\" \\\\ text\"", Op::ExpectLog, 30, 0, "a \"quoted\" \\ text"},
      {"expect-log \"TV 없음\"", Op::ExpectLog, 30, 0, "TV 없음"},
      {"expect-log \"two\\nlines\"", Op::ExpectLog, 30, 0, "two\nlines"},
      {"expect-text @UI/Main/Card/Model \"A9\"", Op::ExpectText, 0, 0, "A9"},
      {"expect-text @UI/Main/Card/Model \"\"", Op::ExpectText, 0, 0, ""},
      {"expect-text @UI/Main/Card/Size \"43/50\\n55\"", Op::ExpectText, 0, 0, "43/50\n55"},
      {"choose @UI/Title/Dropdown 2", Op::Choose, 0, 2, ""},
      {"save-frame out/title.png", Op::SaveFrame, 0, 0, "out/title.png"},
      {"expect-setting Language 1", Op::ExpectSetting, 0, 1, "Language"},
      {"expect-setting Offset -7", Op::ExpectSetting, 0, -7, "Offset"},
      {"quit", Op::Quit, 0, 0, ""},
      {"wait-hidden @UI/View/Download", Op::WaitHidden, 30, 0, ""},
      {"wait-hidden @UI/View/Download timeout 4", Op::WaitHidden, 4, 0, ""},
      {"   \twait\t2   ", Op::Wait, 2, 0, ""},
      {"wait 2\r", Op::Wait, 2, 0, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = c.line;
    // A release with no press before it is a parse error, so it cannot be tested as a line of its
    // own.
    if (c.op == Op::Release) text = "press 1 2\n" + text;
    ScenarioParse p = ParseScenario(text, "t.txt");
    ASSERT_TRUE(p.ok()) << p.errors[0];
    // The last command is the one under test, whether or not a press was put in front.
    const ScenarioCommand& cmd = p.scenario.commands.back();
    EXPECT_EQ(cmd.op, c.op);
    EXPECT_DOUBLE_EQ(cmd.seconds, c.seconds);
    EXPECT_EQ(cmd.number, c.number);
    EXPECT_EQ(cmd.str, c.str);
  }
}

TEST(ScenarioParse, TargetsAndMovements) {
  ScenarioCommand tap = ParseOne("tap 100 200.5");
  EXPECT_EQ(tap.op, ScenarioOp::Tap);
  EXPECT_FALSE(tap.target.isElement);
  EXPECT_EQ(tap.target.point, Vec2(100, 200.5f));
  ScenarioCommand el = ParseOne("tap @UI/Portrait/Title/Enter");
  EXPECT_TRUE(el.target.isElement);
  EXPECT_EQ(el.target.path, "UI/Portrait/Title/Enter");
  // Quotes go around the whole target, @ included, which lets a path contain spaces.
  EXPECT_EQ(ParseOne("press \"@UI/My Button\"").target.path, "UI/My Button");
  ScenarioCommand drag = ParseOne("drag 1 2 -3 4e2 0.25");
  EXPECT_EQ(drag.from, Vec2(1, 2));
  // Negative and exponent forms are accepted: 4e2 is 400.
  EXPECT_EQ(drag.to, Vec2(-3, 400));
  EXPECT_DOUBLE_EQ(drag.seconds, 0.25);
  ScenarioCommand dragEl = ParseOne("drag @A/B -10 20 1");
  EXPECT_EQ(dragEl.target.path, "A/B");
  // After an element path the two numbers are a distance, not a point. The parser keeps them as
  // they are, since the element's position is not known until the run.
  EXPECT_EQ(dragEl.to, Vec2(-10, 20));
  ScenarioCommand two = ParseOne("drag2 1 2 3 4 5 6 7 8 0.5");
  EXPECT_EQ(two.op, ScenarioOp::Drag2);
  // Each finger's start and end stand together in the line: the first four numbers are finger one,
  // the next four finger two.
  EXPECT_EQ(two.from, Vec2(1, 2));
  EXPECT_EQ(two.to, Vec2(3, 4));
  EXPECT_EQ(two.from2, Vec2(5, 6));
  EXPECT_EQ(two.to2, Vec2(7, 8));
  ScenarioCommand choose = ParseOne("choose @UI/Lang 0");
  EXPECT_EQ(choose.target.path, "UI/Lang");
  EXPECT_TRUE(ParseOne("expect-setting FIRST absent").absent);
  struct O {
    const char* name;
    DeviceOrientation o;
  } orients[] = {{"portrait", DeviceOrientation::Portrait},
                 {"landscape-left", DeviceOrientation::LandscapeLeft},
                 {"landscape-right", DeviceOrientation::LandscapeRight},
                 {"upside-down", DeviceOrientation::PortraitUpsideDown},
                 {"face-up", DeviceOrientation::FaceUp},
                 {"face-down", DeviceOrientation::FaceDown}};
  for (auto& o : orients) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(ParseOne(std::string("orient ") + o.name).orientation, o.o);
  }
}

TEST(ScenarioParse, CommentsAndBlankLinesAreSkippedButCounted) {
  ScenarioParse p =
      ParseScenario("# a script\n\n   \n\t# indented comment\nframes 1\r\nwait 1\n", "t.txt");
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.scenario.commands.size(), 2u);
  // The two comments and two blank lines before it count, so error messages match what an editor
  // shows.
  EXPECT_EQ(p.scenario.commands[0].line, 5);
  // The carriage return of a Windows line ending is dropped from the kept text as well.
  EXPECT_EQ(p.scenario.commands[0].text, "frames 1");
  EXPECT_EQ(p.scenario.commands[1].line, 6);
}

TEST(ScenarioParse, BadLinesNameTheFileTheLineAndWhatIsWrong) {
  struct Case {
    // A std::string and not a char pointer, because one case holds a NUL byte that would cut a C
    // string short.
    std::string line;
    const char* reason;
  } cases[] = {
      {"jump 1", "unknown command \"jump\""},
      {"wait", "usage: wait SECONDS"},
      {"wait 1 2", "usage: wait SECONDS"},
      {"wait -1", "seconds: -1 is outside 0 to 3600"},
      {"wait 1000000000", "seconds: 1000000000 is outside 0 to 3600"},
      {"wait abc", "seconds: \"abc\" is not a number"},
      {"wait nan", "is not a number"},
      {"wait inf", "is not a number"},
      {"wait 1e999", "is not a number"},
      {"wait \"1\"", "is not a number"},
      {"frames -1", "frames: -1 is outside 0 to 216000"},
      {"frames 1.5", "frames: \"1.5\" is not a whole number"},
      {"frames 99999999999999999999", "is outside 0 to 216000"},
      {"tap 1", "usage: tap X Y | tap @path"},
      {"tap 1 2 3", "usage: tap X Y | tap @path"},
      {"tap @", "expects an element path @A/B, got \"@\""},
      {"tap 1000001 0", "X: 1000001 is outside -100000 to 100000"},
      {"tap 0 -1e6", "Y: -1e6 is outside -100000 to 100000"},
      {"drag 1 2 3 4", "usage: drag X1 Y1 X2 Y2 SECONDS | drag @path DX DY SECONDS"},
      {"drag @A 1 2", "usage: drag X1 Y1 X2 Y2 SECONDS"},
      {"drag 1 2 3 4 -0.5", "seconds: -0.5 is outside 0 to 3600"},
      {"drag2 1 2 3 4 0.5", "usage: drag2"},
      {"back now", "usage: back"},
      {"orient sideways", "usage: orient portrait|landscape-left"},
      {"orient", "usage: orient"},
      {"wait-screen", "usage: wait-screen N [timeout SECONDS]"},
      {"wait-screen x", "screen: \"x\" is not a whole number"},
      {"wait-screen 1 timeout", "expects `timeout SECONDS`"},
      {"wait-screen 1 after 5", "expects `timeout SECONDS`"},
      {"wait-screen 1 timeout 99999", "timeout: 99999 is outside 0 to 3600"},
      {"wait-log \"unterminated", "unterminated quote"},
      {"wait-log \"\"", "empty text"},
      {"wait-log two words", "(quote a text with spaces)"},
      {"wait-log \"x\"y", "a closing quote must be followed by a space"},
      {"wait-log \"a\\tb\"", "only \\\", \\\\ and \\n may follow a backslash"},
      {"expect-text @UI/Title", "usage: expect-text @path/To/Text \"TEXT\""},
      {"expect-text UI/Title \"x\"", "expects an element path @A/B"},
      {"expect-text @UI/Title a b", "usage: expect-text"},
      {"expect-log", "usage: expect-log \"TEXT\""},
      {"expect-log a b", "quote a text with spaces"},
      {"tap a\"b 1", "a quote inside a word"},
      {"\"tap\" 1 2", "a line starts with a command name"},
      {"release", "`release` without a `press` before it"},
      {"choose UI/Lang 1", "expects an element path @A/B"},
      {"choose @UI/Lang -1", "entry: -1 is outside 0 to 100000"},
      {"save-frame ../x.png", "inside the output folder"},
      {"save-frame /tmp/x.png", "inside the output folder"},
      {"save-frame a/./b.png", "inside the output folder"},
      {"save-frame frame.txt", "must end in .png"},
      {"expect-setting K", "usage: expect-setting KEY VALUE|absent"},
      {"expect-setting K 99999999999", "value: 99999999999 is outside"},
      {"expect-setting K one", "value: \"one\" is not a whole number"},
      {"quit now", "usage: quit"},
      {std::string("wait\0 1", 7), "a NUL byte in the line"},
      {"wait " + std::string(5000, '1'), "the line is longer than 4096 bytes"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Two good lines and a comment before it: the bad one is line 4.
    ScenarioParse p =
        ParseScenario("frames 1\n# comment\nwait 0\n" + c.line + "\nframes 2\n", "scripts/t.txt");
    // The good lines around the bad one must not add errors, and errors[0] is read next.
    ASSERT_EQ(p.errors.size(), 1u);
    const std::string& e = p.errors[0];
    EXPECT_EQ(e.rfind("scripts/t.txt:4: ", 0), 0u) << e;
    EXPECT_NE(e.find(c.reason), std::string::npos) << e;
    // The line with the NUL byte and the 5000-digit one are left out, as this looks for the line
    // word for word.
    if (c.line.size() < 100 && c.line.find('\0') == std::string::npos) {
      EXPECT_NE(e.find(c.line), std::string::npos) << "the message shows the line: " << e;
    }
    // The two commands before the bad line and the one after it.
    EXPECT_EQ(p.scenario.commands.size(), 3u) << "the good lines still parse";
  }
}

TEST(ScenarioParse, EveryBadLineIsReportedAndPressMustBeReleased) {
  ScenarioParse p =
      ParseScenario("press 1 2\ntap 3 4\ndrag 1 1 2 2 1\nrelease\nrelease\nfoo\n", "t.txt");
  ASSERT_EQ(p.errors.size(), 4u);
  EXPECT_EQ(p.errors[0].rfind("t.txt:2: tap 3 4: the finger is still down", 0), 0u) << p.errors[0];
  EXPECT_EQ(p.errors[1].rfind("t.txt:3: ", 0), 0u);
  EXPECT_EQ(p.errors[2].rfind("t.txt:5: release: `release` without a `press`", 0), 0u);
  EXPECT_EQ(p.errors[3], "t.txt:6: foo: unknown command \"foo\"");
}

// --- running ---

// Records what the input looked like in each frame's update.
class TouchProbe : public Reflected<TouchProbe> {
 public:
  static void Describe(TypeTable<TouchProbe>& t) { t.Name("TouchProbe"); }
  // A copy of the input state during one update, so a test can look at it after the run is over.
  struct Frame {
    std::vector<Touch> touches;
    bool down, held, up;
    Vec2 pointer;
  };
  // One entry per update, the first at index 0. Clearing it also restarts the count that the three
  // triggers below go by.
  std::vector<Frame> frames;
  // Logs "beacon N" every `beaconEvery` frames; sets `screen` at frame `screenAt`; quits the
  // engine at frame `quitAt`.
  int beaconEvery = 0;
  int beacons = 0;
  int* screen = nullptr;
  int screenAt = -1, screenTo = 0;
  int quitAt = -1;

 protected:
  // Runs once per engine frame. It records the input first and then fires the triggers, so a frame
  // that quits the engine is still recorded.
  void OnUpdate() override {
    auto* in = GetEngine()->Service<IInput>();
    frames.push_back({in->Touches(), in->PointerDown(), in->PointerHeld(), in->PointerUp(),
                      in->PointerPosition()});
    // Counted after the push, so the first update is 1: screenAt = 5 acts in the fifth update,
    // which is frames[4].
    int n = static_cast<int>(frames.size());
    // The test for > 0 comes first because it keeps the remainder from dividing by zero. With
    // beaconEvery = 10, "beacon 1" comes in update 10 and "beacon 2" in update 20.
    if (beaconEvery > 0 && n % beaconEvery == 0) Log::Info("beacon " + std::to_string(++beacons));
    if (screen && n == screenAt) *screen = screenTo;
    if (n == quitAt) GetEngine()->Quit();
  }
};

// Settings held in memory. HasKey tells a stored value from a missing one, which GetInt cannot do
// when the stored value equals the fallback.
class MapSettings final : public ISettingsStore {
 public:
  int GetInt(std::string_view key, int fallback) const override {
    // The map is keyed by std::string and its default ordering cannot look up a string_view, so
    // the key is copied.
    auto it = values.find(std::string(key));
    return it == values.end() ? fallback : it->second;
  }
  void SetInt(std::string_view key, int value) override { values[std::string(key)] = value; }
  bool HasKey(std::string_view key) const override { return values.count(std::string(key)) != 0; }
  std::map<std::string, int> values;
};

class ScenarioRun : public testing::Test {
 protected:
  void SetUp() override {
    device.Install(engine);
    probe = engine.CreateObject("Probe")->AddComponent<TouchProbe>();
    // Knows a single element, UI/Button at (50, 60). Other paths fail with a text that the runner
    // puts at the end of its own message.
    callbacks.elementCentre = [](const std::string& path,
                                 std::string* error) -> std::optional<Vec2> {
      if (path == "UI/Button") return Vec2(50, 60);
      *error = "not in the test's table";
      return std::nullopt;
    };
    // Reads the member at each call, so a change made during a frame is seen by the next check.
    callbacks.screenIndex = [this] { return screen; };
    callbacks.chooseDropdown = [this](const std::string& path, int index, std::string* error) {
      if (path != "UI/Lang") {
        *error = "no dropdown";
        return false;
      }
      chosen = index;
      return true;
    };
  }
  // The runner is made on the first call and kept, so its log history carries over from one call
  // to the next. For the same reason `options` and changed callbacks have no effect once it
  // exists, unless the test resets `runner` first.
  ScenarioResult Run(const std::string& script, ScenarioOptions options = {}) {
    if (!runner)
      runner =
          std::make_unique<ScenarioRunner>(engine, device.Input(), &settings, callbacks, options);
    ScenarioParse p = ParseScenario(script, "run.txt");
    EXPECT_TRUE(p.ok()) << (p.errors.empty() ? "" : p.errors[0]);
    return runner->Run(p.scenario);
  }
  // Creates the runner now, so that it sees what is logged from here on.
  void StartRunner(ScenarioOptions options = {}) {
    runner =
        std::make_unique<ScenarioRunner>(engine, device.Input(), &settings, callbacks, options);
  }

  Engine engine;
  SimDevice device;
  TouchProbe* probe = nullptr;
  MapSettings settings;
  ScenarioCallbacks callbacks;
  int screen = 0;
  // -1 means that no dropdown entry was chosen.
  int chosen = -1;
  // Declared last and so destroyed first, before the engine, input and settings that it was given.
  std::unique_ptr<ScenarioRunner> runner;
};

TEST_F(ScenarioRun, TapPressesAndReleasesOverTwoFramesAndThePointerSeesIt) {
  ScenarioResult r = Run("frames 2\ntap 100 200\nframes 1\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  // Two frames, two for the tap, one after it. The finger goes down in frames[2] and up in
  // frames[3].
  ASSERT_EQ(probe->frames.size(), 5u);
  EXPECT_TRUE(probe->frames[0].touches.empty());
  EXPECT_TRUE(probe->frames[2].down);
  EXPECT_TRUE(probe->frames[2].held);
  EXPECT_EQ(probe->frames[2].pointer, Vec2(100, 200));
  ASSERT_EQ(probe->frames[2].touches.size(), 1u);
  EXPECT_EQ(probe->frames[2].touches[0].phase, TouchPhase::Began);
  EXPECT_TRUE(probe->frames[3].up);
  // In the release frame the pointer is up and no longer held, yet the touch is still listed, with
  // the phase Ended.
  EXPECT_FALSE(probe->frames[3].held);
  EXPECT_EQ(probe->frames[3].touches[0].phase, TouchPhase::Ended);
  EXPECT_TRUE(probe->frames[4].touches.empty());
}

TEST_F(ScenarioRun, ElementsAreTappedAtTheirCentre) {
  ScenarioResult r = Run("tap @UI/Button\npress @UI/Button\nwait 0.05\nrelease\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  // The tap has frames 0 and 1, so the press that follows it lands in frame 2.
  EXPECT_EQ(probe->frames[0].pointer, Vec2(50, 60));
  EXPECT_TRUE(probe->frames[2].down);
  // press, three frames of waiting, release: held all along, then up.
  ASSERT_EQ(probe->frames.size(), 7u);
  for (int i = 2; i <= 5; ++i)
    EXPECT_TRUE(probe->frames[i].held) << i;
  EXPECT_TRUE(probe->frames[6].up);

  // Same runner, new script: the reported line counts from the start of this script.
  ScenarioResult bad = Run("frames 1\ntap @UI/Missing\n");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.line, 2);
  EXPECT_EQ(bad.message,
            "run.txt:2: tap @UI/Missing: no element @UI/Missing: not in the test's table");
}

TEST_F(ScenarioRun, DragsMoveOverTheGivenTime) {
  ScenarioResult r = Run("drag 100 100 200 100 0.05\n");  // three steps of 1/60 s
  ASSERT_EQ(r.exitCode, 0) << r.message;
  // The three moves lie between one frame that presses and one that releases.
  ASSERT_EQ(probe->frames.size(), 5u);
  std::vector<TouchPhase> phases;
  for (auto& f : probe->frames)
    phases.push_back(f.touches.at(0).phase);
  EXPECT_EQ(phases,
            (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Moved,
                                     TouchPhase::Moved, TouchPhase::Ended}));
  // One of three equal steps over 100 pixels: 100 + 33.333.
  EXPECT_NEAR(probe->frames[1].touches[0].position.x, 133.333f, 1e-3);
  EXPECT_NEAR(probe->frames[1].touches[0].deltaPosition.x, 33.333f, 1e-3);
  // The last move already reaches the end point, before the finger lifts in the next frame.
  EXPECT_EQ(probe->frames[3].touches[0].position, Vec2(200, 100));

  // Emptied so that the next drag starts at index 0 again.
  probe->frames.clear();
  ASSERT_EQ(Run("drag @UI/Button 0 -30 0\n").exitCode, 0);
  // A drag of 0 seconds still makes one move, straight to the end: press, move, release. The
  // distance is added to the button's centre, 60 - 30 = 30.
  ASSERT_EQ(probe->frames.size(), 3u);
  EXPECT_EQ(probe->frames[1].touches[0].position, Vec2(50, 30));

  probe->frames.clear();
  // Two fingers move apart at the same time, and both arrive in the same frame.
  ASSERT_EQ(Run("drag2 400 1000 200 1000 600 1000 800 1000 0.05\n").exitCode, 0);
  ASSERT_EQ(probe->frames.size(), 5u);
  ASSERT_EQ(probe->frames[3].touches.size(), 2u);
  EXPECT_EQ(probe->frames[3].touches[0].position, Vec2(200, 1000));
  EXPECT_EQ(probe->frames[3].touches[1].position, Vec2(800, 1000));
}

TEST_F(ScenarioRun, WaitLogTimesOutWithExitCodeOne) {
  std::vector<std::string> log;
  ScopedLogCallback capture(
      [&](std::string_view m, std::string_view, LogKind) { log.emplace_back(m); });
  ScenarioResult r = Run("frames 2\nwait-log \"never said\" timeout 0.5\nframes 100\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.message,
            "run.txt:2: wait-log \"never said\" timeout 0.5: timed out after 0.5 s: no log line "
            "contains \"never said\"");
  EXPECT_GE(engine.FrameCount(), 2u + 30u) << "at least 0.5 s of 1/60 s frames";
  EXPECT_NE(std::find(log.begin(), log.end(), r.message), log.end())
      << "the failure is written to the log";
  // The failure message quotes the text it looked for. If the runner counted its own lines as the
  // app's, a later search for that text would find the message itself.
  for (auto& l : runner->LogLines())
    EXPECT_EQ(l.find("never said"), std::string::npos) << "but not seen as the app's: " << l;
}

// What a wait waits for may happen on another thread in wall time (a download and its parse, a
// photo written by the save worker), while a headless run spends the wait's frame time in a
// blink. The wait goes on past its frame time until as many wall-clock seconds have passed.
TEST_F(ScenarioRun, AWaitOutlastsItsFrameTimeUntilAsManyWallSecondsHavePassed) {
  // Shared between the worker and the thread that runs the engine, hence atomic.
  std::atomic<int> shownScreen{2};
  std::atomic<uint64_t> framesSeen{0};
  std::atomic<bool> done{false};
  // Set before the first Run, which passes the callbacks on. The runner asks for the screen as it
  // waits, and that tells the worker how many frames have gone by.
  callbacks.screenIndex = [&] {
    framesSeen = engine.FrameCount();
    return shownScreen.load();
  };
  std::thread worker([&] {
    // Past the wait's 60 frames of frame time, then the screen changes.
    while (framesSeen.load() < 70 && !done.load()) std::this_thread::yield();
    // Set after 70 frames, ten more than the 60 that make up the wait's 1 s of frame time, so a
    // wait that counted frames alone would have failed by now.
    shownScreen = 3;
  });
  ScenarioResult r = Run("wait-screen 3 timeout 1\n");
  // Lets the worker leave its loop if the run ended before frame 70; without it the join would
  // hang.
  done = true;
  worker.join();
  EXPECT_EQ(r.exitCode, 0) << r.message;
  EXPECT_GE(engine.FrameCount(), 70u);
}

TEST_F(ScenarioRun, WaitLogWaitsForANewLineEachTime) {
  probe->beaconEvery = 10;
  ScenarioResult r = Run("wait-log \"beacon\" timeout 1\nwait-log beacon timeout 1\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  // The first wait ends with the beacon of frame 10. The second must not accept that same line
  // again, so it goes on to frame 20.
  EXPECT_EQ(engine.FrameCount(), 20u);
  ASSERT_EQ(Run("wait-log \"beacon 3\" timeout 1\n").exitCode, 0);
  EXPECT_EQ(engine.FrameCount(), 30u);
}

TEST_F(ScenarioRun, ExpectLogLooksAtEverythingSoFar) {
  // Must come before the log line below, because a runner sees just what is logged after it was
  // made.
  StartRunner();
  Log::Info("start-up: language 0");
  ScenarioResult ok = Run("frames 1\nexpect-log \"language 0\"\n");
  EXPECT_EQ(ok.exitCode, 0) << ok.message;
  ScenarioResult bad = Run("expect-log \"language 1\"\nframes 1\n");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.message,
            "run.txt:1: expect-log \"language 1\": no log line so far contains \"language 1\"");
}

TEST_F(ScenarioRun, ExpectTextComparesWhatTheElementShows) {
  SceneObject* ui = engine.CreateObject("UI");
  auto* model = engine.CreateObject("Model", ui)->AddComponent<ui::Text>();
  // The bold tags are markup and not part of what is shown, so the script compares with "A9
  // Vantix".
  model->SetText("<b>A9</b> Vantix");
  auto* sizes = engine.CreateObject("Sizes", ui)->AddComponent<ui::Text>();
  sizes->SetText("43/50\n55");
  SceneObject* hidden = engine.CreateObject("Hidden", ui);
  hidden->AddComponent<ui::Text>()->SetText("x");
  // The text is still there and equal, so the hidden case can fail for no reason other than being
  // hidden.
  hidden->SetActive(false);
  engine.CreateObject("Plain", ui);

  ScenarioResult ok =
      Run("expect-text @UI/Model \"A9 Vantix\"\nexpect-text @UI/Sizes \"43/50\\n55\"\n");
  EXPECT_EQ(ok.exitCode, 0) << ok.message;

  // The whole text must match: "A9" alone is refused although the element's text begins with it. A
  // newline is written as \n in the message, which keeps the message on one line.
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"expect-text @UI/Model \"A9\"", "@UI/Model shows \"A9 Vantix\""},
      {"expect-text @UI/Sizes \"43/50 55\"", "@UI/Sizes shows \"43/50\\n55\""},
      {"expect-text @UI/Hidden \"x\"", "@UI/Hidden is hidden"},
      {"expect-text @UI/Plain \"\"", "@UI/Plain has no text element"},
      {"expect-text @UI/Missing \"x\"", "@UI/Missing does not exist"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.line);
    ScenarioResult bad = Run(std::string(c.line) + "\nframes 1\n");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.line, 1);
    EXPECT_EQ(bad.message, std::string("run.txt:1: ") + c.line + ": " + c.message);
  }
}

TEST_F(ScenarioRun, WaitHiddenWaitsUntilTheObjectIsHiddenOrGone) {
  SceneObject* overlay = engine.CreateObject("Overlay");
  int frames = 0;
  // Hides the overlay at the fourth call and not again, since the counter has moved on when the
  // overlay is shown once more below.
  engine.AddEventHook([&] {
    if (++frames == 4 && overlay) overlay->SetActive(false);
  });
  ScenarioResult r = Run("wait-hidden @Overlay timeout 1\nwait-hidden @Nothing\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  // The second wait adds no frame: an object that does not exist counts as hidden at once.
  EXPECT_EQ(engine.FrameCount(), 4u);
  overlay->SetActive(true);
  ScenarioResult late = Run("wait-hidden @Overlay timeout 0.1\n");
  EXPECT_EQ(late.exitCode, 1);
  EXPECT_EQ(late.message,
            "run.txt:1: wait-hidden @Overlay timeout 0.1: timed out after 0.1 s: @Overlay is shown");
}

TEST_F(ScenarioRun, WaitScreenUsesTheAppsScreenIndex) {
  probe->screen = &screen;
  probe->screenAt = 5;
  probe->screenTo = 2;
  ScenarioResult r = Run("wait-screen 2 timeout 1\nwait-screen 2\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  // The screen changes in the fifth update and the first wait sees it there. The second finds its
  // screen already shown and runs no frame.
  EXPECT_EQ(engine.FrameCount(), 5u);
  ScenarioResult late = Run("wait-screen 4 timeout 0.1\n");
  EXPECT_EQ(late.exitCode, 1);
  EXPECT_EQ(late.message,
            "run.txt:1: wait-screen 4 timeout 0.1: timed out after 0.1 s: screen 2 is shown");
}

TEST_F(ScenarioRun, SettingsDropdownsBackKeyAndOrientation) {
  settings.SetInt("Language", 1);
  ScenarioResult r =
      Run("expect-setting Language 1\nexpect-setting FIRST absent\nchoose @UI/Lang 3\nback\n"
          "orient landscape-left\n");
  ASSERT_EQ(r.exitCode, 0) << r.message;
  EXPECT_EQ(chosen, 3);
  // Read from the device's input, where the app would look, and not from the parsed command.
  EXPECT_EQ(device.Input().GetDeviceOrientation(), DeviceOrientation::LandscapeLeft);
  // The message gives the state that was found, either the stored value or "absent". A setting
  // that is missing is not treated as 0.
  struct Case {
    const char* script;
    const char* message;
  } fails[] = {
      {"expect-setting Language 2",
       "run.txt:1: expect-setting Language 2: the setting Language is 1"},
      {"expect-setting FIRST 1", "run.txt:1: expect-setting FIRST 1: the setting FIRST is absent"},
      {"expect-setting Language absent",
       "run.txt:1: expect-setting Language absent: the setting Language is 1"},
      {"choose @UI/Other 1",
       "run.txt:1: choose @UI/Other 1: cannot choose entry 1 of @UI/Other: no dropdown"},
  };
  for (auto& f : fails) {
    SCOPED_TRACE(f.script);
    ScenarioResult x = Run(f.script);
    EXPECT_EQ(x.exitCode, 1);
    EXPECT_EQ(x.message, f.message);
  }
}

TEST_F(ScenarioRun, SaveFrameWithoutARendererSaysSoAndGoesOn) {
  bool said = false;
  // The complaint has to be logged as an error, although the step itself does not fail the run.
  ScopedLogCallback capture([&](std::string_view m, std::string_view, LogKind k) {
    said |= k == LogKind::Error && m.find("save-frame: not supported") != std::string_view::npos;
  });
  ScenarioResult r = Run("save-frame shots/a.png\nframes 1\nexpect-log \"shots/a.png\"\n");
  EXPECT_EQ(r.exitCode, 1) << "the runner's own line is not the app's log";
  EXPECT_EQ(r.line, 3);
  EXPECT_TRUE(said);
  // Just `frames 1` moves the engine on; the save step takes no frame.
  EXPECT_EQ(engine.FrameCount(), 1u);
}

TEST_F(ScenarioRun, SaveFrameWritesUnderTheOutputFolder) {
  std::vector<std::string> saved;
  callbacks.saveFrame = [&](const std::string& file, std::string* error) {
    // Recorded before the outcome is decided, so the failing save is in the list as well.
    saved.push_back(file);
    if (file.find("fail") != std::string::npos) {
      *error = "disk full";
      return false;
    }
    return true;
  };
  ScenarioOptions o;
  o.outputDir = "/tmp/out";
  // The options count because this is the first Run of the test, the one that creates the runner.
  ScenarioResult r = Run("save-frame shots/a.png\nsave-frame fail.png\n", o);
  EXPECT_EQ(saved, (std::vector<std::string>{"/tmp/out/shots/a.png", "/tmp/out/fail.png"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(
      r.message,
      "run.txt:2: save-frame fail.png: cannot save the frame to /tmp/out/fail.png: disk full");
}

// A script with save-frame steps tells the app once, before its first command runs (so before
// any frame), that saves are to come; one without them does not.
TEST_F(ScenarioRun, SavesAheadIsCalledOnceBeforeAScriptThatSavesFrames) {
  struct Case {
    const char* script;
    int calls;
  } cases[] = {{"frames 3\nsave-frame a.png\nframes 1\nsave-frame b.png\n", 1},
               {"frames 3\n", 0},
               {"# save-frame in a comment\nframes 1\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    int calls = 0;
    // The largest value means "not called", as no frame count here comes near it.
    std::uint64_t calledAtFrame = ~std::uint64_t{0};
    // Refers to locals of this pass of the loop, so the runner must not be kept for the next one.
    callbacks.savesAhead = [&] {
      ++calls;
      calledAtFrame = engine.FrameCount();
    };
    callbacks.saveFrame = [](const std::string&, std::string*) { return true; };
    runner.reset();  // a runner of these callbacks
    // The engine goes on from case to case, so the start is read here and not taken as 0.
    const std::uint64_t before = engine.FrameCount();
    ASSERT_EQ(Run(c.script).exitCode, 0);
    EXPECT_EQ(calls, c.calls);
    if (c.calls > 0) {
      EXPECT_EQ(calledAtFrame, before);
    }
  }
}

TEST_F(ScenarioRun, QuitEndsTheRunAndAnAppQuitBeforeTheEndFails) {
  ScenarioResult q = Run("frames 2\nquit\nframes 50\nexpect-log \"nothing\"\n");
  EXPECT_EQ(q.exitCode, 0) << q.message;
  EXPECT_TRUE(engine.QuitRequested());
  // Nothing after `quit` runs: the 50 frames would show in the count, and the expect-log would
  // fail.
  EXPECT_EQ(engine.FrameCount(), 2u);
}

TEST_F(ScenarioRun, TheAppQuittingEarlyIsAFailure) {
  probe->quitAt = 3;
  ScenarioResult r = Run("frames 10\nframes 1\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.message, "run.txt:2: frames 1: the app quit before this line");
  EXPECT_EQ(engine.FrameCount(), 3u);
}

TEST_F(ScenarioRun, TheRunStaysWithinItsFrameTimeBudget) {
  ScenarioOptions o;
  o.maxSeconds = 1;
  ScenarioResult r = Run("wait 0.5\nwait 5\n", o);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.line, 2);
  EXPECT_NE(r.message.find("over its frame-time budget of 1 s"), std::string::npos) << r.message;
  // The first wait uses 30 of the 60 frames that fit into 1 s, and the second is stopped after the
  // other 30.
  EXPECT_EQ(engine.FrameCount(), 60u);
}

TEST_F(ScenarioRun, TheStepIsSetIntoTheEnginesClock) {
  ScenarioOptions o;
  o.step = 0.1;
  ASSERT_EQ(Run("wait 1\n", o).exitCode, 0);
  // 1 s in steps of 0.1 s, where the usual 1/60 s would take 60 frames.
  EXPECT_EQ(engine.FrameCount(), 10u);
  EXPECT_NEAR(engine.DeltaTime(), 0.1f, 1e-6);
}

TEST(ScenarioRunClock, AMeasuredClockIsRefused) {
  // Built here and not taken from the fixture, because the clock is handed over when the engine is
  // made.
  Engine engine(std::make_unique<MeasuredClock>());
  SimDevice device;
  device.Install(engine);
  ScenarioRunner runner(engine, device.Input(), nullptr, {});
  ScenarioResult r = runner.Run(ParseScenario("frames 1", "x.txt").scenario);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.message.find("fixed clock"), std::string::npos);
  // Refused before the first frame, so a script does not run in part at a pace the runner cannot
  // set.
  EXPECT_EQ(engine.FrameCount(), 0u);
}

}  // namespace
}  // namespace tvar::sim
