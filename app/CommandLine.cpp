/*
 * Turns the argument list into Options in one pass, then checks the rules that involve several
 * options, and builds the help text from a table. Arguments are matched by their exact text, so a
 * value is always a separate argument and "--seed=3" is unknown. The first problem ends the parse
 * with a message, and a repeated option keeps its last value. The parser does not read the help
 * table, so the ranges quoted there must be kept equal to the checks in the code.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "sim/RoomFile.h"

namespace tvar::app {

namespace {

// The whole text must be the number: "12px" stops before the end, "" has no digits and 99999999999
// does not fit, so all three fail. A leading space or plus sign is refused too. "12px" still
// leaves 12 in out, so callers may use out only after true.
bool ToInt(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ToDouble(const std::string& s, double& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars also reads "inf" and "nan". NaN must be stopped here, because the range tests of
  // the callers (s <= 0, s > 1) are both false for it and would let it pass.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

const char* UsageText() {
  return "usage: tvar [OPTION...]          (tvar --help lists the options)\n"
         "       tvar --print-catalogue [--data DIR]\n";
}

namespace {

// --help: one row per option, in the order listed. An option added to ParseCommandLine gets
// its row here: the option as written, what it does, and what holds without it.
struct OptionHelp {
  const char* option;
  const char* what;
  // An empty string leaves the default line out of the help. It must not be null, since HelpText
  // looks at its first character.
  const char* byDefault;
};

constexpr OptionHelp kOptionHelp[] = {
    {"--headless", "run without a window",
     "a window when there is a display ($DISPLAY or $WAYLAND_DISPLAY), else headless"},
    {"--scenario FILE", "run a scenario script (sim/SCENARIOS.md); its result is the exit code",
     "none: the app runs until it quits"},
    {"--data DIR", "folder of the authored tables (size table, language table, catalogue)",
     "ASSETS/data"},
    {"--room FILE", "the simulated room the AR camera sees (assets/rooms/README.md)",
     "ASSETS/rooms/living_room.json"},
    {"--room-size WxDxH",
     "a plain room of these metres (width, depth, height) with a door and "
     "a window, instead of --room",
     "none"},
    {"--seed N", "the simulated AR device's randomness (plane detection, feature points)", "1"},
    {"--content-url URL", "content server base address: http://, https:// or file://",
     "the scene data's (http://127.0.0.1:8765)"},
    {"--stats-url URL", "statistics endpoint for choice reports: http:// or https://",
     "the scene data's (http://127.0.0.1:8765/share/upload)"},
    {"--web-url URL", "web page the settings screen opens: http:// or https://",
     "the scene data's (https://example.com/tvar)"},
    {"--settings FILE", "the settings store file",
     "$XDG_CONFIG_HOME/tvar/settings.txt, else ~/.config/tvar/settings.txt"},
    {"--gallery DIR", "where saved photos go, a folder per album", "the user's pictures folder"},
    {"--share-dir DIR", "where a shared photo is written for the share command",
     "$XDG_CACHE_HOME/tvar/share, else ~/.cache/tvar/share"},
    {"--share-command CMD",
     "program (and arguments, split at spaces, no shell) given each shared photo's path", "none"},
    {"--log FILE", "also append every log line to FILE", "the log goes to stderr only"},
    {"--console", "show the log console and the frame counter", "the scene data's switch (off)"},
    {"--no-console", "hide the log console and the frame counter", "the scene data's switch (off)"},
    {"--display WxH", "display size in pixels, 64 to 8192 each", "1080x2340 (portrait)"},
    {"--safe-top PX", "height of the display's cut-out strip, 0 to 1000", "96"},
    {"--fixed-step S", "frame step of headless and scenario runs, above 0 and at most 1",
     "0.0166667 (60 frames a second)"},
    {"--max-seconds S", "end the run after S seconds of frame time, 0 to 86400",
     "no end (a scenario: 3600)"},
    {"--permissions MODE", "answers of the permission prompt: granted, denied or ask", "granted"},
    {"--frames-out DIR", "save drawn frames as PNG files into DIR (headless runs only)", "none"},
    {"--frames-every N", "with --frames-out, every Nth frame", "1"},
    {"--assets DIR", "the assets folder (ASSETS above)",
     "$TVAR_ASSETS, else the source tree's assets/, else ./assets"},
    {"--summary", "print the data hub's summary and the frame times (median, p99, longest)", "off"},
    {"--draw-every-frame",
     "headless: draw every frame as the window does (frame-time measurements)",
     "off: a headless run draws only the frames it reads"},
    {"--window",
     "run the scenario in a window (needs a display): each frame is drawn and shown "
     "there, the frames still step the fixed time (frame-time measurements)",
     "off: a scenario runs headless"},
    {"--frame-times FILE", "write one line per frame: its wall time in microseconds, the screen",
     "none"},
    {"--print-catalogue", "print the loaded catalogue as JSON and exit", "off"},
    {"--help, -h", "print this help and exit", ""},
};

}  // namespace

std::string HelpText() {
  std::string out = UsageText();
  out += "\nOptions:\n";
  for (const OptionHelp& o : kOptionHelp) {
    std::string row = "  " + std::string(o.option);
    // Pads the option to column 24, where the descriptions start: "  --headless" is 12 characters
    // and gets 12 blanks. An option that reaches the column still gets one blank, so the two texts
    // never run together.
    row.resize(std::max<size_t>(row.size() + 1, 24), ' ');
    out += row + o.what + "\n";
    if (*o.byDefault) out += std::string(24, ' ') + "default: " + o.byDefault + "\n";
  }
  out +=
      "\nIn the window: the left mouse button is a finger, Ctrl + drag two fingers, Esc the back\n"
      "key, 1/2/3 turn the device (portrait, landscape-left, landscape-right). The AR camera\n"
      "moves like a person holding a phone: W/S walk forward and back, A/D step left and\n"
      "right, Q/E go down and up, right mouse button drag looks around.\n";
  out +=
      "\nExit codes: 0 success, 1 a scenario expectation failed or a runtime failure, 2 bad\n"
      "usage or bad authored data.\n";
  return out;
}

namespace {

// An address the app may be pointed at: the scheme (any case), then a host or, for file://,
// an absolute path; no blanks or control characters anywhere.
bool IsAddress(const std::string& url, bool fileAllowed) {
  // The bytes are read as unsigned: as signed chars, those of UTF-8 letters would be negative,
  // fall under 0x20 and be refused.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  auto startsWith = [&](std::string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  for (std::string_view scheme : {"http://", "https://"})
    if (startsWith(scheme)) {
      const size_t host = scheme.size();
      return url.size() > host && url[host] != '/' && url[host] != ':' && url[host] != '?' &&
             url[host] != '#';
    }
  return fileAllowed && startsWith("file://") && url.size() > 7 && url[7] == '/';
}

}  // namespace

// The list must not start with the program's name, which would be refused as an unknown argument.
// Values are checked as they are read, and combinations only after the loop, so the order of the
// options does not matter to them.
ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  // Returns a copy of the result with the options read so far still in it, so a caller must look
  // at error before using them.
  auto fail = [&](std::string msg) {
    r.error = std::move(msg);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i onto it, so the loop does not read it again as an
    // option. It is taken whatever it looks like: "--log --summary" logs to a file named
    // "--summary".
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--print-catalogue") {
      o.printCatalogue = true;
    } else if (a == "--summary") {
      o.summary = true;
    } else if (a == "--draw-every-frame") {
      o.drawEveryFrame = true;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--console") {
      // An optional keeps three states: shown, hidden, and neither switch given. When both are
      // given, the later one wins.
      o.console = true;
    } else if (a == "--no-console") {
      o.console = false;
    } else if (a == "--scenario" || a == "--data" || a == "--room" || a == "--content-url" ||
               a == "--stats-url" || a == "--web-url" || a == "--settings" || a == "--gallery" ||
               a == "--share-dir" || a == "--share-command" || a == "--log" ||
               a == "--frames-out" || a == "--assets" || a == "--permissions" ||
               a == "--frame-times") {
      // An empty value is refused like a missing one, because an empty path or address in Options
      // stands for an option that was not given.
      if (!value(v) || v.empty()) return fail(a + " needs a value");
      if (a == "--scenario")
        o.scenario = v;
      else if (a == "--data")
        o.dataDir = v;
      else if (a == "--room")
        o.room = v;
      else if (a == "--content-url")
        o.contentUrl = v;
      else if (a == "--stats-url")
        o.statsUrl = v;
      else if (a == "--web-url")
        o.webUrl = v;
      else if (a == "--settings")
        o.settings = v;
      else if (a == "--gallery")
        o.gallery = v;
      else if (a == "--share-dir")
        o.shareDir = v;
      else if (a == "--share-command")
        o.shareCommand = v;
      else if (a == "--log")
        o.logFile = v;
      else if (a == "--frames-out")
        o.framesOut = v;
      else if (a == "--assets")
        o.assetsDir = v;
      else if (a == "--frame-times")
        o.frameTimes = v;
      else {
        // This last branch takes whatever the chain above did not match, which is --permissions
        // alone. A name added to the outer condition needs its own branch above, or its value
        // would be checked as a permission mode.
        if (v != "granted" && v != "denied" && v != "ask")
          return fail("--permissions must be granted, denied or ask, not " + v);
        o.permissions = v;
      }
    } else if (a == "--room-size") {
      // The measurements are parsed only to report a bad value now. The text itself is stored, and
      // MakeArDevice parses it again when it builds the room.
      float w = 0, d = 0, h = 0;
      std::string why;
      if (!value(v)) return fail("--room-size needs WxDxH in metres, like 5x4.2x2.6");
      if (!sim::ParseRoomSize(v, &w, &d, &h, &why)) return fail(why);
      o.roomSize = v;
    } else if (a == "--seed") {
      std::uint64_t n = 0;
      if (!value(v)) return fail("--seed needs a whole number");
      // Parsed as unsigned 64-bit, so the full range of seeds is open, while "-1" and a number too
      // large for it fail.
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || p != v.data() + v.size())
        return fail("--seed must be a whole number from 0, not " + v);
      o.seed = n;
    } else if (a == "--display") {
      if (!value(v)) return fail("--display needs WxH");
      // Splits at the first x: "1080x2340" gives 1080 and 2340. In "64x64x2" the second part is
      // "64x2", which ToInt refuses.
      size_t x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !ToInt(v.substr(0, x), w) || !ToInt(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 8192 || h > 8192)
        return fail("--display must be WxH between 64 and 8192, not " + v);
      o.displayWidth = w;
      o.displayHeight = h;
    } else if (a == "--safe-top") {
      int px = 0;
      if (!value(v) || !ToInt(v, px) || px < 0 || px > 1000)
        return fail("--safe-top must be a pixel count from 0 to 1000");
      o.safeTop = px;
    } else if (a == "--frames-every") {
      int n = 0;
      if (!value(v) || !ToInt(v, n) || n < 1) return fail("--frames-every must be 1 or more");
      o.framesEvery = n;
    } else if (a == "--fixed-step") {
      double s = 0;
      // Zero is refused because a scenario or headless run moves its time on by this step.
      if (!value(v) || !ToDouble(v, s) || s <= 0 || s > 1)
        return fail("--fixed-step must be seconds above 0 and at most 1");
      o.fixedStep = s;
    } else if (a == "--max-seconds") {
      double s = 0;
      if (!value(v) || !ToDouble(v, s) || s < 0 || s > 86400)
        return fail("--max-seconds must be seconds from 0 to 86400");
      o.maxSeconds = s;
    } else {
      return fail("unknown argument " + a);
    }
  }
  // Tests the flag as given on the command line. Run turns headless on by itself when there is no
  // display, but only after parsing, so that case does not count here.
  if (!o.framesOut.empty() && !o.headless) return fail("--frames-out is for headless runs");
  if (o.window && (o.headless || o.scenario.empty()))
    return fail("--window is for scenario runs without --headless");
  struct Address {
    const char* option;
    const std::string& value;
    bool fileAllowed;
  } addresses[] = {{"--content-url", o.contentUrl, true},
                   {"--stats-url", o.statsUrl, false},
                   {"--web-url", o.webUrl, false}};
  for (const Address& a : addresses)
    if (!a.value.empty() && !IsAddress(a.value, a.fileAllowed))
      return fail(std::string(a.option) + " must be an http:// or https://" +
                  (a.fileAllowed ? " (or file:///folder)" : "") + " address, not \"" + a.value +
                  "\"");
  return r;
}

}  // namespace tvar::app
