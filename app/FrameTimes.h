#pragma once
// Wall times of the frames of one run, for `--frame-times FILE` and `--summary`.
//
// A frame's time is its own wall time (steady clock), not the fixed step: the whole of
// Engine::Frame, drawing and read-back included when the frame is drawn. A frame saved between
// frames (the scenario's save-frame) is drawn after its frame ended; that time is added to the
// frame it shows (AddToLast), so every record holds what that frame cost.
//
// Thread: the frame thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvar::app {

class FrameTimes {
 public:
  struct Frame {
    std::int64_t micros = 0;
    int screen = -1;  // the screen index shown at the end of the frame
  };
  struct Summary {
    size_t frames = 0;
    double medianMs = 0, p99Ms = 0, longestMs = 0;
    size_t longestFrame = 0;  // 1-based
    // The longest frame that is not the first frame of a screen (the run's first frame and
    // every frame whose screen differs from the frame before); 0 when there is none.
    double longestSettledMs = 0;
  };

  void Record(double seconds, int screen);
  // Adds work done for the last recorded frame after it ended; ignored before the first frame.
  void AddToLast(double seconds);

  const std::vector<Frame>& Frames() const { return frames_; }
  Summary Summarise() const;
  // One line: "frames: N, median ... ms, p99 ... ms, longest ... ms (frame K), ...".
  std::string SummaryLine() const;
  // One line per frame, "<microseconds> <screen index>". False (with the reason) when the file
  // cannot be written.
  bool WriteFile(const std::string& path, std::string* error) const;

 private:
  std::vector<Frame> frames_;
};

}  // namespace tvar::app
