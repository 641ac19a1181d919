/*
 * Reads test scripts, one command per line, and plays them against an engine on a fixed clock.
 * ParseScenario splits the text into lines, Tokenize into words and ParseCommand turns the words
 * into a ScenarioCommand, with errors gathered for the whole file so that a script with a mistake
 * is not started. ScenarioRunner::Run then executes the commands in order; nearly all waiting and
 * input goes through State::Frame, which stops when the app quits or the frame-time budget is
 * spent. A log callback collects the app's lines for wait-log and expect-log, possibly from
 * several threads, so they are guarded by a mutex. AR commands are parsed and executed by helpers
 * that are handed the same frame function and budget flag.
 */
#include "sim/Scenario.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ui/Text.h"
#include "platform/Settings.h"
#include "sim/ScenarioAr.h"
#include "sim/SimInput.h"
#include "sim/WaitDeadline.h"

namespace tvar::sim {

// --- parsing ---

namespace {

// `quoted` is kept because quotes change the meaning: a quoted number is refused, and "timeout" or
// "absent" in quotes is not the keyword.
struct Token {
  std::string text;
  bool quoted = false;
};

// The line as one short printable string for messages.
std::string Shown(std::string_view line) {
  std::string out;
  // The bytes are unsigned so that those from 0x80 up, as in UTF-8 text, pass through instead of
  // comparing as negative and turning into '?'.
  for (unsigned char c : line.substr(0, 120))
    out += (c < 0x20 || c == 0x7f) ? '?' : char(c);
  if (line.size() > 120) out += "...";
  return out;
}

// A text as a script quotes it (\", \\, \n), for messages that show what was found.
std::string Escaped(std::string_view text) {
  std::string out;
  // The limit counts bytes before escaping, so the result can be longer than 200.
  for (char c : text.substr(0, 200)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  if (text.size() > 200) out += "...";
  return out;
}

// A number as a script would write it: 30, 0.5, -100000.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A line feed is not in the list because ParseScenario has already split on it. The carriage
// return is, so files with CRLF line ends work.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits a line into bare and quoted tokens. Quoted: "..." with \", \\ and \n (a line feed) as the
// only escapes.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& error) {
  // `wait-log "a b" timeout 5` gives four tokens, the second one quoted. An empty pair of quotes
  // gives an empty token, which expect-text needs. After an error `out` may hold the tokens before
  // it, and the caller drops the line.
  size_t i = 0;
  while (i < line.size()) {
    if (IsSpace(line[i])) {
      ++i;
      continue;
    }
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // The length test comes first, since a backslash may be the last character of the line.
          if (i >= line.size() || (line[i] != '"' && line[i] != '\\' && line[i] != 'n')) {
            error = "only \\\", \\\\ and \\n may follow a backslash in quotes";
            return false;
          }
          c = line[i++];
          if (c == 'n') c = '\n';
        }
        t.text += c;
      }
      if (!closed) {
        error = "unterminated quote";
        return false;
      }
      // Without this, `"a"b` would quietly become two arguments.
      if (i < line.size() && !IsSpace(line[i])) {
        error = "a closing quote must be followed by a space";
        return false;
      }
    } else {
      while (i < line.size() && !IsSpace(line[i])) {
        if (line[i] == '"') {
          error = "a quote inside a word";
          return false;
        }
        t.text += line[i++];
      }
    }
    out.push_back(std::move(t));
  }
  return true;
}

bool ParseDouble(const Token& t, double lo, double hi, double& out, std::string& error,
                 const char* what) {
  const char* b = t.text.data();
  const char* e = b + t.text.size();
  double v = 0;
  // A quoted token is given a made-up conversion error, so it takes the same path as text that is
  // not a number. The end pointer rejects leftovers such as "5s", and the finite test is needed
  // because from_chars accepts "inf" and "nan".
  auto [p, ec] = t.quoted ? std::from_chars_result{b, std::errc::invalid_argument}
                          : std::from_chars(b, e, v, std::chars_format::general);
  if (ec != std::errc() || p != e || !std::isfinite(v)) {
    error = std::string(what) + ": \"" + Shown(t.text) + "\" is not a number";
    return false;
  }
  if (v < lo || v > hi) {
    error = std::string(what) + ": " + Shown(t.text) + " is outside " + Number(lo) + " to " +
            Number(hi);
    return false;
  }
  out = v;
  return true;
}

bool ParseInt(const Token& t, std::int64_t lo, std::int64_t hi, std::int64_t& out,
              std::string& error, const char* what) {
  const char* b = t.text.data();
  const char* e = b + t.text.size();
  std::int64_t v = 0;
  auto [p, ec] =
      t.quoted ? std::from_chars_result{b, std::errc::invalid_argument} : std::from_chars(b, e, v);
  // A value too big even for 64 bits is reported as out of range too, rather than as not being a
  // number. The limits themselves are allowed.
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && p == e && (v < lo || v > hi))) {
    error = std::string(what) + ": " + Shown(t.text) + " is outside " + std::to_string(lo) +
            " to " + std::to_string(hi);
    return false;
  }
  if (ec != std::errc() || p != e) {
    error = std::string(what) + ": \"" + Shown(t.text) + "\" is not a whole number";
    return false;
  }
  out = v;
  return true;
}

bool ParseSeconds(const Token& t, double& out, std::string& error, const char* what) {
  return ParseDouble(t, 0, kScenarioMaxSeconds, out, error, what);
}

bool ParseCoord(const Token& t, float& out, std::string& error, const char* what) {
  double v = 0;
  if (!ParseDouble(t, -kScenarioMaxCoordinate, kScenarioMaxCoordinate, v, error, what))
    return false;
  out = static_cast<float>(v);
  return true;
}

// Needs at least one character after the @, and stores the path without it. Quoted tokens are
// accepted, so a path may contain spaces: "@Menu/Play button".
bool ParseElement(const Token& t, ScenarioTarget& out, std::string& error) {
  if (t.text.size() < 2 || t.text[0] != '@') {
    error = "expects an element path @A/B, got \"" + Shown(t.text) + "\"";
    return false;
  }
  out.isElement = true;
  out.path = t.text.substr(1);
  for (unsigned char c : out.path)
    if (c < 0x20 || c == 0x7f) {
      error = "control characters in an element path";
      return false;
    }
  return true;
}

bool IsElementToken(const Token& t) {
  return !t.text.empty() && t.text[0] == '@';
}

// `X Y` or `@path` from args[i...]; advances i.
bool ParseTarget(const std::vector<Token>& args, size_t& i, ScenarioTarget& out,
                 std::string& error) {
  // `i` moves past what was used, one token for a path or two for a point, so that the caller can
  // detect extra arguments.
  if (i >= args.size()) {
    error = "expects X Y or @path";
    return false;
  }
  if (IsElementToken(args[i])) return ParseElement(args[i++], out, error);
  if (i + 1 >= args.size()) {
    error = "expects X Y or @path";
    return false;
  }
  out.isElement = false;
  if (!ParseCoord(args[i], out.point.x, error, "X") ||
      !ParseCoord(args[i + 1], out.point.y, error, "Y"))
    return false;
  i += 2;
  return true;
}

// Optional trailing `timeout S`.
bool ParseTimeout(const std::vector<Token>& args, size_t& i, double& out, std::string& error) {
  // Nothing left means that `out` keeps the default timeout the caller has put there.
  if (i >= args.size()) return true;
  if (args[i].quoted || args[i].text != "timeout" || i + 1 >= args.size()) {
    error = "expects `timeout SECONDS` after the argument";
    return false;
  }
  if (!ParseSeconds(args[i + 1], out, error, "timeout")) return false;
  i += 2;
  return true;
}

bool ParseText(const Token& t, std::string& out, std::string& error) {
  // An empty text would be found in every log line, so a wait or check for it would prove nothing.
  if (t.text.empty()) {
    error = "empty text";
    return false;
  }
  out = t.text;
  return true;
}

bool ParseFrameFile(const Token& t, std::string& out, std::string& error) {
  const std::string& f = t.text;
  // The name is later appended to the output folder, so absolute paths and backslashes are refused
  // here and the loop below checks each folder name.
  bool bad = f.empty() || f[0] == '/' || f.find('\\') != std::string::npos || f.size() > 255;
  size_t start = 0;
  // The loop runs once more when `start` equals the size, so a trailing slash yields an empty last
  // part and is refused, as is the double slash in "a//b.png".
  while (!bad && start <= f.size()) {
    size_t slash = f.find('/', start);
    std::string_view part = std::string_view(f).substr(
        start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") bad = true;
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7f) bad = true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (bad) {
    error = "expects a relative file path inside the output folder (no \"..\"), got \"" + Shown(f) +
            "\"";
    return false;
  }
  // Five characters means at least one before the extension; the comparison is case-sensitive.
  if (f.size() < 5 || f.compare(f.size() - 4, 4, ".png") != 0) {
    error = "the frame file must end in .png";
    return false;
  }
  out = f;
  return true;
}

// Sets no error text; the caller answers with the list of names.
bool ParseOrientation(const Token& t, DeviceOrientation& out) {
  struct Name {
    const char* name;
    DeviceOrientation o;
  };
  static constexpr Name kNames[] = {
      {"portrait", DeviceOrientation::Portrait},
      {"landscape-left", DeviceOrientation::LandscapeLeft},
      {"landscape-right", DeviceOrientation::LandscapeRight},
      {"upside-down", DeviceOrientation::PortraitUpsideDown},
      {"face-up", DeviceOrientation::FaceUp},
      {"face-down", DeviceOrientation::FaceDown},
  };
  if (t.quoted) return false;
  for (auto& n : kNames)
    if (t.text == n.name) {
      out = n.o;
      return true;
    }
  return false;
}

// Lives across the lines of one script, so a press and its release can be matched before anything
// runs.
struct ParseState {
  bool pressed = false;  // `press` without its `release` yet
};

// One command from its tokens; false with the reason.
bool ParseCommand(const std::vector<Token>& tokens, ScenarioCommand& c, ParseState& st,
                  double defaultTimeout, std::string& error) {
  // There must be at least one token, which holds because ParseScenario skips blank lines. Parsing
  // only fills in `c` and the press state; nothing here touches the engine.
  const Token& head = tokens[0];
  std::vector<Token> args(tokens.begin() + 1, tokens.end());
  const std::string& name = head.text;
  size_t i = 0;
  auto needArgs = [&](size_t n, const char* usage) {
    if (args.size() != n) {
      error = std::string("usage: ") + usage;
      return false;
    }
    return true;
  };
  // Taps, presses and drags all use the same first finger, so none may start while a press still
  // holds it down.
  auto noPress = [&] {
    if (st.pressed) {
      error = "the finger is still down from `press`: `release` it first";
      return false;
    }
    return true;
  };
  if (head.quoted) {
    error = "a line starts with a command name, not a quoted text";
    return false;
  }

  if (name == "wait") {
    c.op = ScenarioOp::Wait;
    // needArgs has to come first in such chains: args[0] may be read only once the count is known.
    return needArgs(1, "wait SECONDS") && ParseSeconds(args[0], c.seconds, error, "seconds");
  }
  if (name == "frames") {
    c.op = ScenarioOp::Frames;
    return needArgs(1, "frames N") &&
           ParseInt(args[0], 0, kScenarioMaxFrames, c.number, error, "frames");
  }
  if (name == "tap" || name == "press") {
    c.op = name == "tap" ? ScenarioOp::Tap : ScenarioOp::Press;
    if (!noPress()) return false;
    if (!ParseTarget(args, i, c.target, error)) {
      // Matches ParseTarget's general message word for word and replaces it with this command's
      // usage. Specific errors, such as a bad number, are kept. Changing the text in one place
      // requires changing it in the other.
      if (error == "expects X Y or @path") error = "usage: " + name + " X Y | " + name + " @path";
      return false;
    }
    if (i != args.size()) {
      error = "usage: " + name + " X Y | " + name + " @path";
      return false;
    }
    if (c.op == ScenarioOp::Press) st.pressed = true;
    return true;
  }
  if (name == "release") {
    c.op = ScenarioOp::Release;
    if (!needArgs(0, "release")) return false;
    if (!st.pressed) {
      error = "`release` without a `press` before it";
      return false;
    }
    st.pressed = false;
    return true;
  }
  if (name == "drag") {
    c.op = ScenarioOp::Drag;
    if (!noPress()) return false;
    const char* usage = "usage: drag X1 Y1 X2 Y2 SECONDS | drag @path DX DY SECONDS";
    // In this form `to` holds the distance DX DY, not an end point, because the element's place is
    // known only when the command runs. Execute adds the two.
    if (!args.empty() && IsElementToken(args[0])) {
      if (args.size() != 4) {
        error = usage;
        return false;
      }
      return ParseElement(args[0], c.target, error) && ParseCoord(args[1], c.to.x, error, "DX") &&
             ParseCoord(args[2], c.to.y, error, "DY") &&
             ParseSeconds(args[3], c.seconds, error, "seconds");
    }
    if (args.size() != 5) {
      error = usage;
      return false;
    }
    return ParseCoord(args[0], c.from.x, error, "X1") &&
           ParseCoord(args[1], c.from.y, error, "Y1") && ParseCoord(args[2], c.to.x, error, "X2") &&
           ParseCoord(args[3], c.to.y, error, "Y2") &&
           ParseSeconds(args[4], c.seconds, error, "seconds");
  }
  if (name == "drag2") {
    c.op = ScenarioOp::Drag2;
    if (!noPress()) return false;
    if (!needArgs(9, "drag2 AX1 AY1 AX2 AY2 BX1 BY1 BX2 BY2 SECONDS")) return false;
    return ParseCoord(args[0], c.from.x, error, "AX1") &&
           ParseCoord(args[1], c.from.y, error, "AY1") &&
           ParseCoord(args[2], c.to.x, error, "AX2") && ParseCoord(args[3], c.to.y, error, "AY2") &&
           ParseCoord(args[4], c.from2.x, error, "BX1") &&
           ParseCoord(args[5], c.from2.y, error, "BY1") &&
           ParseCoord(args[6], c.to2.x, error, "BX2") &&
           ParseCoord(args[7], c.to2.y, error, "BY2") &&
           ParseSeconds(args[8], c.seconds, error, "seconds");
  }
  if (name == "back") {
    c.op = ScenarioOp::Back;
    return needArgs(0, "back");
  }
  if (name == "orient") {
    c.op = ScenarioOp::Orient;
    const char* usage =
        "usage: orient portrait|landscape-left|landscape-right|upside-down|face-up|face-down";
    if (args.size() != 1 || !ParseOrientation(args[0], c.orientation)) {
      error = usage;
      return false;
    }
    return true;
  }
  if (name == "wait-screen") {
    c.op = ScenarioOp::WaitScreen;
    // Set before the optional timeout is read, which then overwrites it if present.
    c.seconds = defaultTimeout;
    if (args.empty()) {
      error = "usage: wait-screen N [timeout SECONDS]";
      return false;
    }
    if (!ParseInt(args[0], 0, 1000, c.number, error, "screen")) return false;
    i = 1;
    return ParseTimeout(args, i, c.seconds, error);
  }
  if (name == "wait-log" || name == "expect-log") {
    c.op = name == "wait-log" ? ScenarioOp::WaitLog : ScenarioOp::ExpectLog;
    c.seconds = defaultTimeout;
    if (args.empty()) {
      error = "usage: " + name + " \"TEXT\"" +
              (c.op == ScenarioOp::WaitLog ? " [timeout SECONDS]" : "");
      return false;
    }
    if (!ParseText(args[0], c.str, error)) return false;
    i = 1;
    if (c.op == ScenarioOp::ExpectLog) {
      if (args.size() != 1) {
        error = "usage: expect-log \"TEXT\" (quote a text with spaces)";
        return false;
      }
      return true;
    }
    if (!ParseTimeout(args, i, c.seconds, error)) {
      // args[1] exists here, since ParseTimeout fails only when something follows the text.
      // `wait-log Loading done` leaves "done" there and so gets the hint about quoting.
      if (!args[1].quoted && args[1].text != "timeout") error += " (quote a text with spaces)";
      return false;
    }
    return true;
  }
  if (name == "choose") {
    c.op = ScenarioOp::Choose;
    if (!needArgs(2, "choose @path/To/Dropdown N")) return false;
    return ParseElement(args[0], c.target, error) &&
           ParseInt(args[1], 0, 100000, c.number, error, "entry");
  }
  if (name == "save-frame") {
    c.op = ScenarioOp::SaveFrame;
    return needArgs(1, "save-frame FILE.png") && ParseFrameFile(args[0], c.str, error);
  }
  if (name == "expect-setting") {
    c.op = ScenarioOp::ExpectSetting;
    if (!needArgs(2, "expect-setting KEY VALUE|absent")) return false;
    if (args[0].text.empty() || args[0].text.size() > 256) {
      error = "expect-setting: the key must have 1 to 256 characters";
      return false;
    }
    c.str = args[0].text;
    // Only the bare word means that the key must not exist. In quotes it goes on to ParseInt and
    // is refused.
    if (!args[1].quoted && args[1].text == "absent") {
      c.absent = true;
      return true;
    }
    // The limits are those of a 32-bit integer, as the value is later compared with an int from
    // the settings store.
    return ParseInt(args[1], std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), c.number, error, "value");
  }
  if (name == "expect-shown" || name == "expect-hidden") {
    c.op = name == "expect-shown" ? ScenarioOp::ExpectShown : ScenarioOp::ExpectHidden;
    const char* usage = c.op == ScenarioOp::ExpectShown ? "expect-shown @path/To/Object"
                                                        : "expect-hidden @path/To/Object";
    return needArgs(1, usage) && ParseElement(args[0], c.target, error);
  }
  if (name == "expect-text") {
    c.op = ScenarioOp::ExpectText;
    if (!needArgs(2, "expect-text @path/To/Text \"TEXT\"")) return false;
    c.str = args[1].text;  // may be empty: the element shows nothing
    return ParseElement(args[0], c.target, error);
  }
  if (name == "wait-shown") {
    c.op = ScenarioOp::WaitShown;
    c.seconds = defaultTimeout;
    if (args.empty()) {
      error = "usage: wait-shown @path/To/Object [timeout SECONDS]";
      return false;
    }
    if (!ParseElement(args[0], c.target, error)) return false;
    i = 1;
    return ParseTimeout(args, i, c.seconds, error);
  }
  if (name == "wait-hidden") {
    c.op = ScenarioOp::WaitHidden;
    c.seconds = defaultTimeout;
    if (args.empty()) {
      error = "usage: wait-hidden @path/To/Object [timeout SECONDS]";
      return false;
    }
    if (!ParseElement(args[0], c.target, error)) return false;
    i = 1;
    return ParseTimeout(args, i, c.seconds, error);
  }
  if (name == "quit") {
    c.op = ScenarioOp::Quit;
    return needArgs(0, "quit");
  }
  std::vector<ScenarioArg> arArgs;
  for (auto& a : args)
    arArgs.push_back({a.text, a.quoted});
  // The condition tests whether there is an answer, not whether it is true. An empty optional
  // leads to the unknown-command error, while a contained false is a failure whose reason is
  // already in `error`.
  if (std::optional<bool> ar = ParseArCommand(name, arArgs, defaultTimeout, c, error)) return *ar;
  error = "unknown command \"" + Shown(name) + "\"";
  return false;
}

}  // namespace

// Carries on after a bad line, so one pass reports the mistakes of the whole script. Commands from
// good lines are still collected, and callers must look at the errors before using them.
ScenarioParse ParseScenario(std::string_view text, const std::string& file, double defaultTimeout) {
  ScenarioParse out;
  out.scenario.file = file;
  ParseState st;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view raw =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // A final line feed ends the loop and does not count as another, empty line.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++lineNo;
    auto report = [&](std::string_view shown, const std::string& what) {
      std::string e = file + ":" + std::to_string(lineNo) + ": " + Shown(shown) + ": ";
      e += what;
      out.errors.push_back(std::move(e));
    };
    // Checked before trimming, so spaces count towards the limit too.
    if (raw.size() > kScenarioMaxLineBytes) {
      report(raw, "the line is longer than " + std::to_string(kScenarioMaxLineBytes) + " bytes");
      continue;
    }
    size_t b = 0, e = raw.size();
    while (b < e && IsSpace(raw[b]))
      ++b;
    while (e > b && IsSpace(raw[e - 1]))
      --e;
    std::string_view line = raw.substr(b, e - b);
    // Comments take a whole line; a # after a command is an ordinary argument.
    if (line.empty() || line[0] == '#') continue;
    if (line.find('\0') != std::string_view::npos) {
      report(line, "a NUL byte in the line");
      continue;
    }
    std::vector<Token> tokens;
    std::string error;
    if (!Tokenize(line, tokens, error)) {
      report(line, error);
      continue;
    }
    ScenarioCommand c;
    c.line = lineNo;
    // The line number and trimmed text stay with the command, because Run puts both in front of
    // its failure messages.
    c.text = std::string(line);
    if (!ParseCommand(tokens, c, st, defaultTimeout, error)) {
      report(line, error);
      continue;
    }
    out.scenario.commands.push_back(std::move(c));
  }
  return out;
}

ScenarioParse ReadScenarioFile(const std::string& path, double defaultTimeout) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ScenarioParse out;
    out.scenario.file = path;
    out.errors.push_back(path + ": cannot read the scenario");
    return out;
  }
  std::string text;
  // Room for one byte more than the limit: if it gets filled, the file is too long, and the rest
  // need not be read.
  text.resize(kScenarioMaxFileBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kScenarioMaxFileBytes) {
    ScenarioParse out;
    out.scenario.file = path;
    out.errors.push_back(path + ": the scenario is longer than " +
                         std::to_string(kScenarioMaxFileBytes) + " bytes");
    return out;
  }
  return ParseScenario(text, path, defaultTimeout);
}

// --- running ---

struct ScenarioRunner::State {
  // Keeps references to the engine and input and a plain pointer to the settings, so all of these
  // must outlive the runner. The settings pointer may be null; expect-setting then fails.
  State(Engine& e, SimInput& i, ISettingsStore* s, ScenarioCallbacks cb, ScenarioOptions o)
      : engine(e), input(i), settings(s), callbacks(std::move(cb)), options(std::move(o)) {}

  Engine& engine;
  SimInput& input;
  ISettingsStore* settings;
  ScenarioCallbacks callbacks;
  ScenarioOptions options;

  mutable std::mutex logMutex;
  std::vector<std::string> lines;
  // Run does not reset it, so a second run with the same runner continues after the last line that
  // wait-log matched.
  size_t waitLogCursor = 0;  // wait-log looks at lines from here on
  // Declared after the mutex and the lines its callback uses, so that it is destroyed before them.
  std::optional<ScopedLogCallback> logCallback;
  // The runner's own lines (failures, save-frame notes) are not the app's: expect-log and
  // wait-log must not find them. They are written on the frame thread, the one that made the
  // runner; lines of other threads written meanwhile still count.
  std::atomic<bool> writingOwn{false};
  const std::thread::id ownWriter = std::this_thread::get_id();

  // Sets the flag only around the write. The callback also compares the thread, so a line logged
  // elsewhere at that moment is still kept.
  void WriteOwn(LogKind kind, const std::string& message) {
    writingOwn = true;
    Log::Write(kind, message);
    writingOwn = false;
  }

  double runStart = 0;
  // Set by Frame and read by Run after each command. This is how a wait or a drag that was cut
  // short still fails the run, although Execute itself returned true.
  bool overBudget = false;

  // One frame, unless the app has quit or the run is out of frame time. False when no frame
  // ran.
  bool Frame() {
    if (engine.QuitRequested()) return false;
    // The tolerance treats a time that is just short of the limit through rounding as having
    // reached it, which avoids one frame too many.
    if (engine.Time() - runStart >= options.maxSeconds - 1e-9) {
      overBudget = true;
      return false;
    }
    engine.Frame();
    return true;
  }
  // Frames until `seconds` of frame time have passed; false if stopped early.
  bool RunSeconds(double seconds) {
    // Ten additions of 0.1 give 0.9999999999999999, so without the tolerance a wait of 1 s at that
    // step could take an eleventh frame. Zero seconds run no frame.
    double end = engine.Time() + seconds - 1e-9;
    while (engine.Time() < end)
      if (!Frame()) return false;
    return true;
  }
  // The index of the first log line from `from` on that contains text, or npos.
  size_t FindLine(const std::string& text, size_t from) const {
    // The lock is needed because other threads may be appending. The result is an index rather
    // than a reference, since the vector can grow once the lock is gone.
    std::lock_guard lock(logMutex);
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return std::string::npos;
  }
  // Frames (by move steps) of a movement lasting `seconds`: at least one.
  int MoveSteps(double seconds) const {
    // Rounds up but forgives tiny excess: a quotient of 25.0000001 gives 25 steps, not 26. Zero
    // seconds would give 0 and are raised to 1, and the upper limit is applied before the
    // conversion to int.
    double n = std::ceil(seconds / options.step - 1e-6);
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kScenarioMaxFrames)));
  }
  // Looks up an @path at the moment of use, so it finds the element where earlier commands have
  // left it. The callback is optional, and its explanation is added only when it gives one.
  bool Resolve(const ScenarioTarget& t, Vec2& out, std::string& error) const {
    if (!t.isElement) {
      out = t.point;
      return true;
    }
    if (!callbacks.elementCentre) {
      error = "this app gives no element lookup for @paths";
      return false;
    }
    std::string why;
    std::optional<Vec2> p = callbacks.elementCentre(t.path, &why);
    if (!p) {
      error = "no element @" + t.path + (why.empty() ? "" : ": " + why);
      return false;
    }
    out = *p;
    return true;
  }

  // Runs one command; false with the reason.
  bool Execute(const ScenarioCommand& c, bool& quit, std::string& error);
};

// False means that the command itself failed. Simple commands return true even when no frame could
// run, and leave it to Run to notice a spent budget or an app that has quit.
bool ScenarioRunner::State::Execute(const ScenarioCommand& c, bool& quit, std::string& error) {
  constexpr int kFinger = 0;
  constexpr int kSecondFinger = 1;
  switch (c.op) {
    case ScenarioOp::Wait:
      RunSeconds(c.seconds);
      return true;
    case ScenarioOp::Frames:
      for (std::int64_t i = 0; i < c.number; ++i)
        if (!Frame()) break;
      return true;
    case ScenarioOp::Tap:
    case ScenarioOp::Press: {
      Vec2 p;
      if (!Resolve(c.target, p, error)) return false;
      // Down and up are separated by a frame so that the app sees the finger held for one frame. A
      // press stops after the first half and keeps the finger down until `release`.
      input.FingerDown(kFinger, p);
      Frame();
      if (c.op == ScenarioOp::Tap) {
        input.FingerUp(kFinger);
        Frame();
      }
      return true;
    }
    case ScenarioOp::Release:
      input.FingerUp(kFinger);
      Frame();
      return true;
    case ScenarioOp::Drag:
    case ScenarioOp::Drag2: {
      Vec2 from = c.from, to = c.to;
      if (c.op == ScenarioOp::Drag && c.target.isElement) {
        if (!Resolve(c.target, from, error)) return false;
        // With the element's centre at (100, 200) and a distance of 50 0, the drag ends at (150,
        // 200).
        to = from + c.to;
      }
      bool two = c.op == ScenarioOp::Drag2;
      input.FingerDown(kFinger, from);
      if (two) input.FingerDown(kSecondFinger, c.from2);
      Frame();
      // The frame above shows the finger at its start, so the steps count from 1. At a step of 0.1
      // s a 0.5 s drag makes 5 moves, with t from 0.2 to exactly 1, and takes 7 frames with those
      // for down and up.
      int n = MoveSteps(c.seconds);
      for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        input.FingerMove(kFinger, Vec2::Lerp(from, to, t));
        if (two) input.FingerMove(kSecondFinger, Vec2::Lerp(c.from2, c.to2, t));
        // Leaves the loop instead of returning, so the fingers are still lifted below.
        if (!Frame()) break;
      }
      input.FingerUp(kFinger);
      if (two) input.FingerUp(kSecondFinger);
      Frame();
      return true;
    }
    case ScenarioOp::Back:
      input.PressBack();
      Frame();
      return true;
    case ScenarioOp::Orient:
      input.SetDeviceOrientation(c.orientation);
      Frame();
      return true;
    case ScenarioOp::WaitScreen: {
      if (!callbacks.screenIndex) {
        error = "this app gives no screen index";
        return false;
      }
      WaitDeadline deadline(engine.Time(), c.seconds);
      // The condition is tested before a frame is run, so a screen already showing costs no time.
      // The deadline is tested only after it, which gives a timeout of 0 one look.
      while (callbacks.screenIndex() != c.number) {
        if (deadline.Expired(engine.Time()) || !Frame()) {
          error = overBudget ? "the run is over its frame-time budget"
                             : "timed out after " + Number(c.seconds) + " s: screen " +
                                   std::to_string(callbacks.screenIndex()) + " is shown";
          return false;
        }
      }
      return true;
    }
    case ScenarioOp::WaitLog: {
      WaitDeadline deadline(engine.Time(), c.seconds);
      size_t at;
      while ((at = FindLine(c.str, waitLogCursor)) == std::string::npos) {
        if (deadline.Expired(engine.Time()) || !Frame()) {
          error = overBudget ? "the run is over its frame-time budget"
                             : "timed out after " + Number(c.seconds) +
                                   " s: no log line contains \"" + c.str + "\"";
          return false;
        }
      }
      // Moves past the matched line, so two equal waits need two lines. If "ready" is at 0 and 5,
      // the first wait sets the cursor to 1 and the second to 6.
      waitLogCursor = at + 1;
      return true;
    }
    case ScenarioOp::ExpectLog:
      // Searches from the first line, whatever wait-log has already passed, and runs no frame.
      if (FindLine(c.str, 0) == std::string::npos) {
        error = "no log line so far contains \"" + c.str + "\"";
        return false;
      }
      return true;
    case ScenarioOp::Choose: {
      if (!callbacks.chooseDropdown) {
        error = "this app gives no dropdown choice";
        return false;
      }
      std::string why;
      if (!callbacks.chooseDropdown(c.target.path, static_cast<int>(c.number), &why)) {
        error = "cannot choose entry " + std::to_string(c.number) + " of @" + c.target.path +
                (why.empty() ? "" : ": " + why);
        return false;
      }
      // Gives the app one frame to respond to the choice before the next command.
      Frame();
      return true;
    }
    case ScenarioOp::SaveFrame: {
      if (!callbacks.saveFrame) {
        // A missing callback is logged but does not fail the run, so the same script can be used
        // without a renderer. A callback that reports failure does stop it.
        WriteOwn(LogKind::Error,
                 "save-frame: not supported in this build (no renderer to read the frame from); " +
                     c.str + " not written");
        return true;
      }
      std::string path = options.outputDir.empty() ? c.str : options.outputDir + "/" + c.str;
      std::string why;
      if (!callbacks.saveFrame(path, &why)) {
        error = "cannot save the frame to " + path + (why.empty() ? "" : ": " + why);
        return false;
      }
      return true;
    }
    case ScenarioOp::ExpectSetting: {
      if (!settings) {
        error = "this app gives no settings store";
        return false;
      }
      // The key is looked up separately from its value, so `expect-setting K 0` fails on an absent
      // key rather than passing on some default.
      bool has = settings->HasKey(c.str);
      if (c.absent) {
        if (has) {
          error = "the setting " + c.str + " is " + std::to_string(settings->GetInt(c.str));
          return false;
        }
        return true;
      }
      if (!has) {
        error = "the setting " + c.str + " is absent";
        return false;
      }
      int v = settings->GetInt(c.str);
      if (v != c.number) {
        error = "the setting " + c.str + " is " + std::to_string(v);
        return false;
      }
      return true;
    }
    case ScenarioOp::ExpectShown:
    case ScenarioOp::ExpectHidden: {
      // An object is shown when it and all its ancestors are; a missing object is hidden.
      SceneObject* o = engine.FindObject(c.target.path);
      bool shown = o && o->ActiveInHierarchy();
      if (shown != (c.op == ScenarioOp::ExpectShown)) {
        error =
            "@" + c.target.path + (o ? (shown ? " is shown" : " is hidden") : " does not exist");
        return false;
      }
      return true;
    }
    case ScenarioOp::ExpectText: {
      // The text as the element shows it: rich-text tags left out, line feeds kept.
      SceneObject* o = engine.FindObject(c.target.path);
      // The message names the first cause that applies: no such object, no text element, then
      // hidden. A hidden element fails even if its text matches.
      const auto* text = o ? o->GetComponent<ui::Text>() : nullptr;
      if (!o || !o->ActiveInHierarchy() || !text) {
        error = "@" + c.target.path +
                (!o      ? " does not exist"
                 : !text ? " has no text element"
                         : " is hidden");
        return false;
      }
      std::string shown = text->richText ? text->PlainText() : text->GetText();
      if (shown != c.str) {
        error = "@" + c.target.path + " shows \"" + Escaped(shown) + "\"";
        return false;
      }
      return true;
    }
    case ScenarioOp::WaitShown: {
      WaitDeadline deadline(engine.Time(), c.seconds);
      for (;;) {
        // Looked up again on each pass, because a frame may create or destroy the object. The
        // pointer is used in the message only when no frame has run since the lookup.
        SceneObject* o = engine.FindObject(c.target.path);
        if (o && o->ActiveInHierarchy()) return true;
        if (deadline.Expired(engine.Time()) || !Frame()) {
          error = overBudget ? "the run is over its frame-time budget"
                             : "timed out after " + Number(c.seconds) + " s: @" + c.target.path +
                                   (o ? " is hidden" : " does not exist");
          return false;
        }
      }
    }
    case ScenarioOp::WaitHidden: {
      WaitDeadline deadline(engine.Time(), c.seconds);
      for (;;) {
        SceneObject* o = engine.FindObject(c.target.path);
        // An object that does not exist counts as hidden, so the wait also ends when it is
        // destroyed, and a mistyped path succeeds at once.
        if (!o || !o->ActiveInHierarchy()) return true;
        if (deadline.Expired(engine.Time()) || !Frame()) {
          error = overBudget ? "the run is over its frame-time budget"
                             : "timed out after " + Number(c.seconds) + " s: @" + c.target.path +
                                   " is shown";
          return false;
        }
      }
    }
    case ScenarioOp::Quit:
      engine.Quit();
      // Tells Run to stop here as a success. Without it, a following line would be reported as
      // coming after the app had quit.
      quit = true;
      return true;
    case ScenarioOp::Camera:
    case ScenarioOp::WaitPlanes:
    case ScenarioOp::WaitState:
    case ScenarioOp::ExpectState:
    case ScenarioOp::ExpectPlaced: {
      // The helper gets the runner's own Frame, so waits for planes or states obey the same budget
      // and quit rules. The lambdas capture `this` and are used only during this call.
      ScenarioArContext ctx{callbacks.arDevice, callbacks.placement, [this] { return Frame(); },
                            [this] { return engine.Time(); }, [this] { return overBudget; }};
      return ExecuteArCommand(c, ctx, error);
    }
  }
  return true;
}

ScenarioRunner::ScenarioRunner(Engine& engine, SimInput& input, ISettingsStore* settings,
                               ScenarioCallbacks callbacks, ScenarioOptions options)
    : s_(std::make_unique<State>(engine, input, settings, std::move(callbacks),
                                 std::move(options))) {
  // The callback captures the heap-allocated State, whose address does not depend on the runner
  // object. It is installed once State exists, so earlier log lines are not recorded.
  State* s = s_.get();
  s_->logCallback.emplace([s](std::string_view message, std::string_view, LogKind) {
    if (s->writingOwn && std::this_thread::get_id() == s->ownWriter) return;
    std::lock_guard lock(s->logMutex);
    s->lines.emplace_back(message);
  });
}

// Defined here because destroying the unique_ptr needs the complete State type.
ScenarioRunner::~ScenarioRunner() = default;

// Returns a copy made under the lock, so the caller can read it while other threads keep logging.
std::vector<std::string> ScenarioRunner::LogLines() const {
  std::lock_guard lock(s_->logMutex);
  return s_->lines;
}

ScenarioResult ScenarioRunner::Run(const Scenario& scenario) {
  ScenarioResult result;
  // Stores the failure in the result and also logs it as one of the runner's own lines, so later
  // log checks do not find it.
  auto fail = [&](int line, const std::string& message) {
    result.exitCode = 1;
    result.line = line;
    result.message = message;
    s_->WriteOwn(LogKind::Error, message);
    return result;
  };
  auto* fixed = dynamic_cast<FixedClock*>(&s_->engine.GetClock());
  if (!fixed || !(s_->options.step > 0))
    return fail(0, scenario.file +
                       ": the scenario runner needs the engine's fixed clock and a positive step");
  fixed->SetStep(s_->options.step);
  // The budget is measured from here, so time the engine has already run does not count against
  // it.
  s_->runStart = s_->engine.Time();
  s_->overBudget = false;
  // Announces once, before the first command, that frames will be saved; a script without
  // save-frame skips the call.
  if (s_->callbacks.savesAhead &&
      std::ranges::any_of(scenario.commands,
                          [](const ScenarioCommand& c) { return c.op == ScenarioOp::SaveFrame; }))
    s_->callbacks.savesAhead();
  for (const ScenarioCommand& c : scenario.commands) {
    std::string where = scenario.file + ":" + std::to_string(c.line) + ": " + Shown(c.text) + ": ";
    // Catches an app that quit by itself during an earlier command; there is no use in sending it
    // more input.
    if (s_->engine.QuitRequested()) return fail(c.line, where + "the app quit before this line");
    bool quit = false;
    std::string error;
    if (!s_->Execute(c, quit, error)) return fail(c.line, where + error);
    // Comes after the command's own error, which is more specific, and catches commands that were
    // cut short but returned true.
    if (s_->overBudget)
      return fail(c.line, where + "the run is over its frame-time budget of " +
                              Number(s_->options.maxSeconds) + " s");
    if (quit) break;
  }
  return result;
}

ScenarioResult ScenarioRunner::RunFile(const std::string& path) {
  ScenarioParse p = ReadScenarioFile(path, s_->options.defaultTimeout);
  // Exit code 2 means the script could not be read or parsed and nothing was run; 1 means that a
  // run failed. The message joins all errors with line feeds, while the log gets each as its own
  // line.
  if (!p.ok()) {
    ScenarioResult r;
    r.exitCode = 2;
    for (auto& e : p.errors) {
      if (!r.message.empty()) r.message += '\n';
      r.message += e;
      s_->WriteOwn(LogKind::Error, e);
    }
    return r;
  }
  return Run(p.scenario);
}

}  // namespace tvar::sim
