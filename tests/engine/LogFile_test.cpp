// The log file: what cannot be opened says why, only regular files are written, and new lines
// never join the last line of a file that lacks its final line feed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "tests/support/TempDir.h"

namespace tvar {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that line feeds are compared byte for byte. A file that cannot be opened
// reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Errors {
  std::vector<std::string> lines;
  ScopedLogCallback cb{[this](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Error) lines.emplace_back(m);
  }};
  Errors() { Log::SetEchoToStderr(false); }
  // Closing here also covers a test that leaves early on a failed ASSERT, so no log file stays
  // open for the next case.
  ~Errors() {
    Log::SetEchoToStderr(true);
    Log::CloseFile();
  }
};

TEST(LogFile, WhatCannotBeOpenedIsRefusedWithTheReason) {
  test::TempDir dir;
  const fs::path fifo = fs::path(dir.Path()) / "fifo";
  // Opening a FIFO for writing normally blocks until a reader appears, and there is none here, so
  // the refusal has to come without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(fs::path(dir.Path()) / "folder");
  struct Case {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"a missing folder", (fs::path(dir.Path()) / "absent" / "tvar.log").string(),
       "No such file or directory"},
      {"a folder", (fs::path(dir.Path()) / "folder").string(), "Is a directory"},
      {"a FIFO", fifo.string(), "not a regular file"},
      {"a device", "/dev/null", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew for each case, so the count of exactly one error belongs to this path alone.
    Errors errors;
    EXPECT_FALSE(Log::OpenFile(c.path));
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0], "cannot open log file " + c.path + ": " + c.reason);
  }
}

TEST(LogFile, NewLinesStartOnALineOfTheirOwn) {
  test::TempDir dir;
  // A line feed is added only where the old text lacks one: "old" gains it, "old\n" gets no blank
  // line, and a new file does not begin with one.
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"no file yet", "", "Log\tfirst\n"},
      {"a final line feed", "old\n", "old\nLog\tfirst\n"},
      {"no final line feed", "old", "old\nLog\tfirst\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = fs::path(dir.Path()) / (std::string(c.what) + ".log");
    // An empty "before" creates no file at all, so in that case OpenFile has to create it.
    if (!c.before.empty()) std::ofstream(path, std::ios::binary) << c.before;
    Errors errors;
    ASSERT_TRUE(Log::OpenFile(path.string()));
    Log::Info("first");
    // Closed before the file is read back, so the comparison does not depend on when lines are
    // flushed.
    Log::CloseFile();
    EXPECT_EQ(Slurp(path), c.after);
    EXPECT_TRUE(errors.lines.empty());
  }
}

}  // namespace
}  // namespace tvar
