#pragma once
// The end of a scenario wait (`wait-screen`, `wait-log`, `wait-shown`, `wait-planes`, ...).
//
// A wait's time-out is given in frame time, and a headless run advances frame time much faster
// than the wall clock. What a wait waits for may run on other threads in wall time: a package
// download and its parse, a photo written by the save worker. A wait therefore gives up only
// once its frame time has passed and the same number of wall-clock seconds too, so that a busy
// machine makes a wait take more frames, never fail. Once the frame time is over, each further
// frame is spaced out instead of spinning.
//
// A wait whose condition holds ends on the same frame as before: the wall clock only ever
// lengthens a wait that would otherwise have failed.

#include <chrono>
#include <thread>

namespace tvar::sim {

class WaitDeadline {
 public:
  WaitDeadline(double frameNow, double seconds)
      : frameEnd_(frameNow + seconds - 1e-9),
        wallEnd_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(seconds))) {}

  // True once both the frame time and the wall-clock time of the wait are over. Called once
  // before each further frame of the wait: past the frame-time end it sleeps a millisecond
  // first, so that a run waiting on another thread does not spin through frames.
  bool Expired(double frameNow) const {
    if (frameNow < frameEnd_) return false;
    if (Clock::now() >= wallEnd_) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  double frameEnd_;
  Clock::time_point wallEnd_;
};

}  // namespace tvar::sim
