/*
 * Keeps a schedule of frame starts and sleeps until the next one. With a 16 ms period and a last
 * start at 100, a call at 110 waits until 116, and one at 130 returns at once.
 */
#include "app/FramePacer.h"

#include <thread>

namespace tvar::app {

FramePacer::Clock::duration FramePacer::Period(int fps) {
  if (fps <= 0) fps = 60;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / fps;
}

FramePacer::Clock::time_point FramePacer::NextStart(Clock::time_point last, Clock::time_point now,
                                                    Clock::duration period) {
  const Clock::time_point next = last + period;
  return next < now ? now : next;
}

void FramePacer::Wait(int fps) {
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    last_ = now;
    return;
  }
  // Stores the planned start, not the time of waking, so small oversleeps do not add up.
  last_ = NextStart(last_, now, Period(fps));
  std::this_thread::sleep_until(last_);
}

}  // namespace tvar::app
