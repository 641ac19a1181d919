#pragma once
// Scenario scripts: one command a line that drives the simulated device headless with a
// fixed frame step -- touches, the back key, the device orientation, time -- and checks what
// the app did (screens shown, log lines, settings). The grammar is in sim/SCENARIOS.md.
//
// Scripts are untrusted input: the parser never crashes on any bytes, refuses absurd values
// (negative frames, a billion seconds, huge coordinates, NaN) and names the file, the line
// number and the line for every malformed line; the runner runs only a script that parsed,
// stays within a total budget of frame time, and writes frames only under its output folder.
//
// Exit codes of a run: 0 the script ran to its end (or to `quit`); 1 an expectation failed,
// a wait timed out, a callback failed, or the app quit before the script's end; 2 the script
// could not be read or did not parse. Every failure is one message (also written to the log
// as an error line) naming the script file, the line number and the line.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "platform/Input.h"

namespace tvar {
class Engine;
class ISettingsStore;
}  // namespace tvar

namespace tvar::sim {

class SimInput;
class SimArDevice;
class IPlacementProbe;

enum class ScenarioOp {
  Wait,
  Frames,
  Tap,
  Press,
  Release,
  Drag,
  Drag2,
  Back,
  Orient,
  WaitScreen,
  WaitLog,
  ExpectLog,
  Choose,
  SaveFrame,
  ExpectSetting,
  ExpectShown,
  ExpectHidden,
  ExpectText,
  WaitShown,
  WaitHidden,
  Quit,
  // AR commands (sim/ScenarioAr.h)
  Camera,
  WaitPlanes,
  WaitState,
  ExpectState,
  ExpectPlaced
};

// A screen point in pixels (origin lower-left, y up) or a UI element by path.
struct ScenarioTarget {
  bool isElement = false;
  Vec2 point;
  std::string path;  // without the '@': "UI/Portrait/Title/Enter"
};

struct ScenarioCommand {
  ScenarioOp op = ScenarioOp::Frames;
  int line = 0;             // 1-based line number
  std::string text;         // the line as written, trimmed
  ScenarioTarget target;    // tap, press, drag, choose
  Vec2 from, to;            // drag: start and end (drag @path: `to` is the offset);
  Vec2 from2, to2;          // drag2: the second finger
  double seconds = 0;       // wait, drag duration, time-out of the waits
  std::int64_t number = 0;  // frames, screen index, dropdown entry, setting value
  bool absent = false;      // expect-setting KEY absent
  std::string str;          // log text, frame file, setting key
  DeviceOrientation orientation = DeviceOrientation::Portrait;
  std::vector<double> values;  // camera: X Y Z YAW PITCH ROLL; expect-placed: W H D (mm)
};

struct Scenario {
  std::string file;  // for messages
  std::vector<ScenarioCommand> commands;
};

struct ScenarioParse {
  Scenario scenario;
  std::vector<std::string> errors;  // "file:line: line: what is wrong", one per bad line
  bool ok() const { return errors.empty(); }
};

// Limits on what a script may ask for.
inline constexpr double kScenarioMaxSeconds = 3600;         // wait, drag, timeout
inline constexpr std::int64_t kScenarioMaxFrames = 216000;  // an hour at 60 frames/s
inline constexpr double kScenarioMaxCoordinate = 100000;    // pixels, either sign
inline constexpr size_t kScenarioMaxLineBytes = 4096;
inline constexpr size_t kScenarioMaxFileBytes = size_t{1} << 20;

// The commands of a script. `defaultTimeout` is the time-out of waits that give none.
ScenarioParse ParseScenario(std::string_view text, const std::string& file,
                            double defaultTimeout = 30);
// Reads (at most kScenarioMaxFileBytes) and parses a script file.
ScenarioParse ReadScenarioFile(const std::string& path, double defaultTimeout = 30);

// What the runner needs from the app. Any may be empty; a command that needs a missing one
// fails (save-frame without saveFrame logs an error line and goes on instead, see below).
struct ScenarioCallbacks {
  // The centre, in screen pixels, of the UI element at a path (without '@'); nullopt with
  // the reason in *error when there is no such element.
  std::function<std::optional<Vec2>(const std::string& path, std::string* error)> elementCentre;
  // The screen index currently shown.
  std::function<int()> screenIndex;
  // Chooses entry `index` of the dropdown at the path, as a user would (listeners run).
  std::function<bool(const std::string& path, int index, std::string* error)> chooseDropdown;
  // Saves the current frame as a PNG at the file-system path given. Empty until the app has
  // a renderer: save-frame then writes an error line saying so and the script goes on.
  std::function<bool(const std::string& file, std::string* error)> saveFrame;
  // Called once before the first command of a script that has save-frame steps, so that the
  // app can make ready what a save needs (its frame buffer) ahead of the first one. Optional.
  std::function<void()> savesAhead;
  // The AR commands' device (camera, wait-planes, expect-placed) and the placement engine's
  // probe (wait-state, expect-state, expect-placed). Not owned; they must outlive the run.
  SimArDevice* arDevice = nullptr;
  const IPlacementProbe* placement = nullptr;
};

struct ScenarioOptions {
  // The fixed frame step, set into the engine's FixedClock at the start of the run.
  double step = 1.0 / 60.0;
  // The time-out of waits that give none (RunFile).
  double defaultTimeout = 30;
  // The most frame time a whole run may take (--max-seconds).
  double maxSeconds = kScenarioMaxSeconds;
  // save-frame FILE writes outputDir/FILE.
  std::string outputDir = ".";
};

struct ScenarioResult {
  int exitCode = 0;
  std::string message;  // empty on success
  int line = 0;         // the failing line, 0 when none
};

// Runs scripts against an engine whose clock is a FixedClock. It collects the log from its
// construction on: make it before start-up, so that expect-log sees the start-up's lines.
// Thread: made and run on the frame thread; log lines may arrive from any thread.
class ScenarioRunner {
 public:
  ScenarioRunner(Engine& engine, SimInput& input, ISettingsStore* settings,
                 ScenarioCallbacks callbacks, ScenarioOptions options = {});
  ~ScenarioRunner();
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  ScenarioResult Run(const Scenario& scenario);
  // Reads, parses and runs; a script that does not parse runs nothing and gives exit code 2
  // with every error, one a line.
  ScenarioResult RunFile(const std::string& path);

  // The log lines seen so far (copies; the log may be written from other threads).
  std::vector<std::string> LogLines() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tvar::sim
