/*
 * Checks how recorded frame times become summary figures and a text file, then checks that file
 * again after a real headless run. Times go in as seconds, are held as microseconds and are
 * summarised in milliseconds, so the tests convert between the three. The chosen times allow exact
 * comparisons; the real run is checked by line count, screen and sign.
 */
#include "app/FrameTimes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/CommandLine.h"
#include "tests/support/TempDir.h"

namespace tvar::app {
namespace {

// Takes milliseconds to match the summary's unit; Record wants seconds.
FrameTimes Times(std::initializer_list<std::pair<double, int>> frames) {
  FrameTimes t;
  for (auto [ms, screen] : frames)
    t.Record(ms / 1e3, screen);
  return t;
}

// Frame numbers count from 1. In the last case the sorted times are 1, 1, 2, 20, 25, 30, so the
// median is (2 + 20) / 2 = 11; leaving out 30, 20 and 25 as first frames makes 2 the longest
// settled one. A single frame leaves nothing settled, hence 0.
TEST(FrameTimes, SummaryFigures) {
  struct Case {
    const char* name;
    FrameTimes times;
    double median, p99, longest;
    size_t longestFrame;
    double settled;
  } cases[] = {
      {"one frame", Times({{5, 0}}), 5, 5, 5, 1, 0},
      {"odd count", Times({{40, 0}, {1, 0}, {3, 0}}), 3, 40, 40, 1, 3},
      {"even count", Times({{2, 0}, {4, 0}, {6, 0}, {8, 0}}), 5, 8, 8, 4, 8},
      // The frame that switches screens is its screen's first and is left out of the settled
      // figure; so is the run's first frame.
      {"screen changes", Times({{30, 0}, {1, 0}, {20, 1}, {2, 1}, {25, 3}, {1, 3}}), 11, 30, 30, 1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameTimes::Summary s = c.times.Summarise();
    EXPECT_DOUBLE_EQ(s.medianMs, c.median);
    EXPECT_DOUBLE_EQ(s.p99Ms, c.p99);
    EXPECT_DOUBLE_EQ(s.longestMs, c.longest);
    EXPECT_EQ(s.longestFrame, c.longestFrame);
    EXPECT_DOUBLE_EQ(s.longestSettledMs, c.settled);
  }
}

TEST(FrameTimes, P99IsTheNearestRank) {
  FrameTimes t;
  // For 200 frames the rank is 0.99 * 200 = 198, a recorded time; interpolating could give a value
  // between two frames. The median averages 100 and 101.
  for (int i = 1; i <= 200; ++i)
    t.Record(i / 1e3, 0);
  EXPECT_DOUBLE_EQ(t.Summarise().p99Ms, 198);
  EXPECT_DOUBLE_EQ(t.Summarise().medianMs, 100.5);
}

TEST(FrameTimes, WorkAfterAFrameGoesToThatFrame) {
  FrameTimes t;
  t.AddToLast(1);  // nothing recorded yet: ignored
  t.Record(0.002, 1);
  t.AddToLast(0.003);
  ASSERT_EQ(t.Frames().size(), 1u);
  // 2 ms plus 3 ms, still counted as one frame.
  EXPECT_EQ(t.Frames()[0].micros, 5000);
  EXPECT_EQ(t.Summarise().frames, 1u);
  EXPECT_EQ(FrameTimes().SummaryLine(), "frames: 0");
}

TEST(FrameTimes, FileHasOneLinePerFrame) {
  test::TempDir dir;
  FrameTimes t = Times({{1.5, 0}, {0.25, 1}});
  std::string error;
  ASSERT_TRUE(t.WriteFile(dir.Path() + "/times.txt", &error)) << error;
  std::ifstream in(dir.Path() + "/times.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "1500 0\n250 1\n");
  // The missing folders are not to be created; the write fails with a message.
  EXPECT_FALSE(t.WriteFile(dir.Path() + "/no/such/folder/times.txt", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST(FrameTimesOption, ParsesAndNeedsAValue) {
  ParseResult r = ParseCommandLine({"--headless", "--frame-times", "t.txt", "--summary"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.frameTimes, "t.txt");
  EXPECT_TRUE(r.options.summary);
  EXPECT_NE(ParseCommandLine({"--frame-times"}).error, "");
}

// A whole headless run: every frame that ran is one line, measured (not the fixed step), with
// the screen it ended on.
TEST(FrameTimesRun, EveryFrameOfAScenarioIsWritten) {
  test::TempDir dir;
  const std::string scenario = dir.Write("s.txt", "frames 30\nwait-screen 0\nframes 10\n");
  Options o;
  o.headless = true;
  o.scenario = scenario;
  o.settings = dir.Path() + "/settings.txt";
  o.frameTimes = dir.Path() + "/times.txt";
  ASSERT_EQ(tvar::app::Run(o), 0);
  std::ifstream in(o.frameTimes);
  std::vector<std::pair<long long, int>> lines;
  long long us = 0;
  int screen = 0;
  while (in >> us >> screen)
    lines.emplace_back(us, screen);
  // 30 + 10: wait-screen adds no frame, because screen 0 is already showing.
  ASSERT_EQ(lines.size(), 40u);
  for (auto& [t, s] : lines) {
    // A very short frame may come out as 0 whole microseconds.
    EXPECT_GE(t, 0);
    EXPECT_EQ(s, 0);
  }
  // The first frame runs every screen's start: measured, it is never zero.
  EXPECT_GT(lines[0].first, 0);
}

}  // namespace
}  // namespace tvar::app
