// The window loop's pacing: the next frame starts a period after the last one's start, and a
// late frame starts the schedule again from now instead of being caught up.
#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tvar::app {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacer, TheNextFrameStartsAPeriodLaterOrAtOnceWhenLate) {
  const Clock::time_point t0{1s};
  const Clock::duration period = FramePacer::Period(60);
  struct Case {
    const char* name;
    Clock::duration now;   // after t0, the last frame's start
    Clock::duration next;  // after t0
  } cases[] = {
      {"a frame that took no time", 0ms, period},
      {"a frame of 5 ms", 5ms, period},
      {"a frame that took the whole period", period, period},
      {"a late frame: at once", 40ms, 40ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FramePacer::NextStart(t0, t0 + c.now, period), t0 + c.next);
  }
}

TEST(FramePacer, PeriodsFollowTheTargetFrameRate) {
  EXPECT_EQ(FramePacer::Period(30), std::chrono::duration_cast<Clock::duration>(1s) / 30);
  EXPECT_EQ(FramePacer::Period(60), std::chrono::duration_cast<Clock::duration>(1s) / 60);
  EXPECT_EQ(FramePacer::Period(0), FramePacer::Period(60)) << "the platform's default";
  EXPECT_EQ(FramePacer::Period(-1), FramePacer::Period(60));
}

}  // namespace
}  // namespace tvar::app
