#pragma once
// The command line of tvar. Parsing never exits: it returns the options or a message for a
// usage error (exit code 2).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvar::app {

struct Options {
  bool headless = false;
  bool help = false;
  bool printCatalogue = false;
  bool drawEveryFrame = false;  // headless: every frame drawn, as in the window
  bool window = false;          // a scenario run in the window instead of headless
  bool summary = false;  // print the data hub's summary and the frame-time figures at the end
  std::string scenario;
  std::string dataDir;  // replaces assets/data
  std::string room;        // a room file for the simulated AR device
  std::string roomSize;    // "WxDxH": a plain room of these measurements instead
  std::uint64_t seed = 1;  // the simulated AR device's randomness
  std::string contentUrl;
  std::string statsUrl;
  std::string webUrl;
  std::string settings;
  std::string gallery;
  std::string shareDir;
  std::string shareCommand;  // program and arguments, split at spaces; no shell
  std::string logFile;
  std::string framesOut;
  std::string frameTimes;  // one line per frame: wall microseconds, screen index
  int framesEvery = 1;
  std::optional<bool> console;
  int displayWidth = 1080;
  int displayHeight = 2340;
  std::optional<int> safeTop;
  double fixedStep = 1.0 / 60.0;
  std::optional<double> maxSeconds;
  std::string permissions = "granted";
  std::string assetsDir;  // where assets/ is; found next to the binary or the source tree
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success
};

ParseResult ParseCommandLine(const std::vector<std::string>& args);
// The short usage printed after a usage error.
const char* UsageText();
// --help: the usage, then every option with what it does and its default.
std::string HelpText();

}  // namespace tvar::app
