#pragma once
// Paces the window's frame loop at the display's target frame rate when nothing else does:
// a swap that waits for the display's vertical blank paces the loop by itself, but a virtual X
// server (Xvfb) has no vertical blank and a frame at rest that draws nothing swaps nothing, so
// without this the loop would spin through frames as fast as the processor allows.
//
//   FramePacer pacer;
//   while (running) { engine.Frame(); pacer.Wait(display.TargetFrameRate()); }
//
// Thread: the frame thread.

#include <chrono>

namespace tvar::app {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Sleeps until the next frame's start: one period after the last frame's start, or not at
  // all when the frame ran late (the schedule then starts again from now: late frames are
  // not caught up with a burst of short ones). fps <= 0 means the platform's default, 60.
  void Wait(int fps);

  // The next frame's start after `last` at `now` (pure: what Wait sleeps until).
  static Clock::time_point NextStart(Clock::time_point last, Clock::time_point now,
                                     Clock::duration period);
  static Clock::duration Period(int fps);

 private:
  Clock::time_point last_{};
  bool started_ = false;
};

}  // namespace tvar::app
