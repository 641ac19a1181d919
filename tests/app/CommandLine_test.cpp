// The command line: address checks, and --help against what the parser accepts and the
// defaults that really hold.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "sim/Scenario.h"
#include "sim/SimDisplay.h"

namespace tvar::app {
namespace {

TEST(CommandLine, AddressesAreCheckedAndTheMessageNamesTheOption) {
  // The options follow different rules: a file address with an absolute path is accepted for the
  // content, while the other two options refuse file addresses. The scheme may be in capitals, and
  // a host is needed after http.
  struct Case {
    const char* option;
    const char* url;
    bool ok;
  } cases[] = {
      {"--content-url", "http://127.0.0.1:8765", true},
      {"--content-url", "HTTPS://cdn.example.com/tv", true},
      {"--content-url", "file:///srv/content", true},
      {"--content-url", "not-a-url", false},
      {"--content-url", "http://", false},
      {"--content-url", "http:///path", false},
      {"--content-url", "ftp://example.com", false},
      {"--content-url", "file://relative/dir", false},
      {"--content-url", "http://exa mple.com", false},
      {"--stats-url", "http://127.0.0.1:8765/share/upload", true},
      {"--stats-url", "file:///tmp/reports", false},
      {"--stats-url", "javascript:alert(1)", false},
      {"--web-url", "https://example.com/tvar", true},
      {"--web-url", "example.com", false},
      {"--web-url", "file:///etc/passwd", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.url);
    ParseResult r = ParseCommandLine({c.option, c.url});
    if (c.ok) {
      EXPECT_EQ(r.error, "");
    } else {
      // With a start of 0, rfind can match only at the front, so the message must begin with the
      // option.
      EXPECT_EQ(r.error.rfind(c.option, 0), 0u) << r.error;
      EXPECT_NE(r.error.find(c.url), std::string::npos) << r.error;
    }
  }
}

TEST(CommandLine, AWindowIsForScenarioRunsThatAreNotHeadless) {
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--window", "--scenario", "s.txt"}, true},
      {{"--window"}, false},
      {{"--window", "--scenario", "s.txt", "--headless"}, false},
  };
  for (auto& c : cases) {
    // The argument counts are 3, 1 and 4, so the number alone tells which case failed.
    SCOPED_TRACE(c.args.size());
    ParseResult r = ParseCommandLine(c.args);
    EXPECT_EQ(r.error.empty(), c.ok) << r.error;
    if (c.ok) {
      EXPECT_TRUE(r.options.window);
    }
  }
}

// The options of --help, as written in its rows ("--display WxH", "--help, -h").
std::vector<std::string> HelpRows() {
  // A row starts with two blanks and a dash, and its option text ends at the next double blank. In
  // "  --display WxH  text" that is found at 15, so 13 characters are taken from 2. Without a
  // double blank the rest of the line is taken.
  std::vector<std::string> rows;
  std::istringstream in(HelpText());
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("  -", 0) == 0) rows.push_back(line.substr(2, line.find("  ", 2) - 2));
  return rows;
}

TEST(CommandLine, EveryOptionOfTheHelpParsesAndHasADefault) {
  // A value the option accepts, for the placeholders the rows use.
  const std::map<std::string, std::string> values = {
      {"FILE", "f.txt"},  {"DIR", "d"},    {"URL", "https://example.com"},
      {"WxH", "800x600"}, {"PX", "10"},    {"S", "0.5"},
      {"N", "2"},         {"MODE", "ask"}, {"WxDxH", "4x3x2.5"},
      {"CMD", "xdg-open"}};
  std::vector<std::string> rows = HelpRows();
  // Without this, a help layout that HelpRows no longer recognises would leave the loop empty and
  // the test passing.
  ASSERT_GT(rows.size(), 20u);
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    std::string option = row.substr(0, row.find_first_of(" ,"));
    std::vector<std::string> args = {option};
    // A blank after a comma leads to an alias, not a value: "--help, -h" takes no argument, while
    // "--display WxH" looks up WxH.
    if (size_t blank = row.find(' '); blank != std::string::npos && row[blank - 1] != ',') {
      auto v = values.find(row.substr(blank + 1));
      ASSERT_NE(v, values.end()) << "a placeholder without a test value";
      args.push_back(v->second);
    }
    // Some options need company: --window is refused without a scenario, as the window test
    // expects, and --frames-out is given --headless here.
    if (option == "--frames-out") args.push_back("--headless");
    if (option == "--window") args.insert(args.end(), {"--scenario", "s.txt"});
    EXPECT_EQ(ParseCommandLine(args).error, "");
    std::string help = HelpText();
    // The slice reaches to the next row, so a default on a continuation line counts. For the last
    // row next is npos, and substr stops at the end of the text.
    size_t at = help.find("  " + row);
    size_t next = help.find("\n  -", at + 1);
    if (option != "--help") {
      EXPECT_NE(help.substr(at, next - at).find("default: "), std::string::npos);
    }
  }
}

// A file that cannot be opened gives an empty string, not an error, so callers have to check for
// it.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The value of a string field as the scene data writes it: "name": "value".
std::string SceneField(const std::string& file, const std::string& name) {
  // The match refers into text, which must therefore stay a named string until m[1] has been
  // copied into the result.
  std::smatch m;
  std::string text = ReadFile(std::string(TVAR_ASSETS_DIR) + "/scenes/" + file);
  // A missing field gives a visible marker, so the defaults test then looks for "((none))" in the
  // help.
  if (!std::regex_search(text, m, std::regex("\"" + name + "\": \"([^\"]*)\""))) return "(none)";
  return m[1];
}

// The other direction: every option the parser compares against has its row in --help (the
// parser is read as written, since it has no table to ask).
TEST(CommandLine, EveryOptionOfTheParserHasAHelpRow) {
  const std::string source =
      ReadFile(std::filesystem::path(TVAR_ASSETS_DIR).parent_path() / "app" / "CommandLine.cpp");
  ASSERT_FALSE(source.empty());
  const std::string help = HelpText();
  // Relies on the parser writing its comparisons as a == "--name", in lowercase letters and
  // dashes; other forms are not seen. The count at the end catches a change of style that leaves
  // too few matches.
  std::regex option("a == \"(-[-a-z]+)\"");
  int found = 0;
  // The iterator refers to both source and option, so neither may be a temporary.
  for (auto it = std::sregex_iterator(source.begin(), source.end(), option);
       it != std::sregex_iterator(); ++it, ++found) {
    const std::string name = (*it)[1];
    SCOPED_TRACE(name);
    // The character after the name is part of each pattern, so a short name is not found inside a
    // longer one. The third pattern finds an alias such as -h.
    EXPECT_TRUE(help.find("\n  " + name + " ") != std::string::npos ||
                help.find("\n  " + name + ",") != std::string::npos ||
                help.find(", " + name + " ") != std::string::npos ||
                help.find("\n  " + name + "\n") != std::string::npos)
        << "no --help row";
  }
  EXPECT_GT(found, 20);
}

TEST(CommandLine, TheHelpsDefaultsAreTheOnesThatHold) {
  const std::string help = HelpText();
  const Options o;
  const sim::DisplayConfig display;
  char step[32];
  // %g drops trailing zeros: 0.5 is written "0.5", where std::to_string would give "0.500000".
  std::snprintf(step, sizeof step, "%g", o.fixedStep);
  // The expected texts are built from default-constructed options and the scene data, so changing
  // a default without its help text fails here. The newline after a number keeps 96 from matching
  // the front of 960.
  const std::string expected[] = {
      "default: " + std::to_string(o.displayWidth) + "x" + std::to_string(o.displayHeight),
      "default: " + std::to_string(display.safeTop) + "\n",
      "default: " + std::string(step) + " ",
      "default: " + std::to_string(o.framesEvery) + "\n",
      "default: " + o.permissions + "\n",
      "(a scenario: " + std::to_string(static_cast<int>(sim::kScenarioMaxSeconds)) + ")",
      "(" + SceneField("Main.json", "sBaseUrl") + ")",
      "(" + SceneField("Main.json", "sServerUrl") + ")",
      "(" + SceneField("ui/Settings.json", "sWebUrl") + ")",
  };
  for (const std::string& e : expected) {
    SCOPED_TRACE(e);
    EXPECT_NE(help.find(e), std::string::npos);
  }
}

}  // namespace
}  // namespace tvar::app
