// The desktop application against a real opener program: a script standing in for xdg-open,
// found on a search path that the test controls, started without a shell.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "sim/DesktopApplication.h"
#include "tests/support/TempDir.h"

namespace tvar::sim {
namespace {

// Checks that the application hands web addresses to an opener program and refuses everything
// else. Each test builds the application with its own search path, usually the temporary folder
// where SetUp puts a script named xdg-open. The script leaves its arguments in a file called args,
// which Args() reads back, while the captured log shows what was reported. Openers run as separate
// processes, so WaitForOpeners() has to come before looking at that file.
class DesktopApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    // The stand-in writes its argument count and each argument on a line of their own.
    std::string script = "#!/bin/sh\ncd '" + bin.Path() +
                         "' || exit 1\nprintf '%s\\n' \"$#\" > args.tmp\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> args.tmp; done\n"
                         "mv args.tmp args\n";
    // The script writes to args.tmp and renames it at the end, so a file named args is always
    // complete.
    std::string path = bin.Write("xdg-open", script);
    ::chmod(path.c_str(), 0755);
  }
  // The first line is the argument count, then come the arguments. Without the file the list is
  // empty.
  std::vector<std::string> Args() const {
    std::ifstream in(bin.Path() + "/args");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
      lines.push_back(l);
    return lines;
  }
  bool Logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  test::TempDir bin;
  Engine engine;
  std::vector<std::string> log;
  // Declared after the log, so it is destroyed before the vector its callback writes to.
  ScopedLogCallback capture{
      [this](std::string_view m, std::string_view, LogKind) { log.emplace_back(m); }};
};

TEST_F(DesktopApplicationTest, OpensHttpAddressesAsOneArgumentWithoutAShell) {
  const std::string marker = "tvar-pwned-" + std::to_string(::getpid());
  // The second address is full of characters that a shell would interpret and must arrive
  // unchanged. The third shows that the scheme matches in any case and that the address keeps its
  // capitals.
  const std::string urls[] = {
      "https://example.com/help?a=1&b=2#top",
      "http://example.com/$(touch%20" + marker + ");`touch%20" + marker + "`|x'\"",
      "HTTPS://EXAMPLE.COM/",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    // Removes the previous round's result, so that Args() cannot pass on an old file.
    std::filesystem::remove(bin.Path() + "/args");
    // The missing folder and the empty entry come first on the path; the search must go past both.
    DesktopApplication app(engine, "xdg-open", "/nonexistent::" + bin.Path());
    EXPECT_EQ(app.FindOpener(), bin.Path() + "/xdg-open");
    app.OpenURL(url);
    EXPECT_EQ(app.StartedCount(), 1);
    app.WaitForOpeners();
    EXPECT_EQ(Args(), (std::vector<std::string>{"1", url}));
    EXPECT_TRUE(Logged("open url: " + url));
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(bin.Path() + "/" + marker));
}

TEST_F(DesktopApplicationTest, OtherSchemesAndOddAddressesAreRefused) {
  DesktopApplication app(engine, "xdg-open", bin.Path());
  // Besides other schemes, the list has words that an opener could take for options, an address
  // without a host, ones with a space or a line break, and an empty one.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "--help", "ftp://x/",
                          "http://", "https://a b", "http://a\nb", "mailto:x@example.com", ""}) {
    SCOPED_TRACE(url);
    log.clear();
    app.OpenURL(url);
    EXPECT_EQ(app.StartedCount(), 0);
    // A refusal logs exactly two lines: the address, then the reason.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("open url: ", 0), 0u);
    EXPECT_EQ(log[0].find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(log[1], "open url: refused, only http and https addresses are opened");
  }
  // Gives an opener started by mistake the time to leave its file before the check.
  app.WaitForOpeners();
  EXPECT_FALSE(std::filesystem::exists(bin.Path() + "/args"));
}

TEST_F(DesktopApplicationTest, WithoutAnOpenerOnThePathNothingStarts) {
  test::TempDir empty;
  // The name matches but the file is not executable, so the search must not accept it.
  std::string notExecutable = empty.Write("xdg-open", "#!/bin/sh\nexit 0\n");
  ::chmod(notExecutable.c_str(), 0644);
  // An empty path, a folder with only the unusable file, and a path of nothing but separators all
  // have to end without an opener.
  for (std::string path : {std::string(), empty.Path(), std::string(":::")}) {
    SCOPED_TRACE(path);
    log.clear();
    DesktopApplication app(engine, "xdg-open", path);
    EXPECT_EQ(app.FindOpener(), "");
    app.OpenURL("https://example.com/");
    EXPECT_EQ(app.StartedCount(), 0);
    EXPECT_TRUE(Logged("open url: https://example.com/"));
    EXPECT_TRUE(Logged("open url: no xdg-open on PATH, not opened"));
  }
}

TEST_F(DesktopApplicationTest, QuitEndsTheEnginesLoop) {
  DesktopApplication app(engine, "xdg-open", bin.Path());
  EXPECT_FALSE(engine.QuitRequested());
  // Quitting only raises the engine's request flag, which can be checked here without running a
  // loop.
  app.Quit();
  EXPECT_TRUE(engine.QuitRequested());
}

}  // namespace
}  // namespace tvar::sim
