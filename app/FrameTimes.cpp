/*
 * Collects one wall time and screen index per frame, then works out the figures from a sorted
 * copy, so the recorded order stays intact for the file and for finding screen changes.
 */
#include "app/FrameTimes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tvar::app {

namespace {
std::int64_t ToMicros(double seconds) {
  return static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0) * 1e6));
}

// Nearest-rank percentile of sorted values; p in (0, 100].
std::int64_t Percentile(const std::vector<std::int64_t>& sorted, double p) {
  // Of 150 values, p 99 gives 148.5, so rank 149 at index 148. The list must not be empty.
  const auto n = static_cast<double>(sorted.size());
  auto rank = static_cast<size_t>(std::ceil(p / 100.0 * n));
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}
}  // namespace

void FrameTimes::Record(double seconds, int screen) {
  frames_.push_back({ToMicros(seconds), screen});
}

void FrameTimes::AddToLast(double seconds) {
  if (!frames_.empty()) frames_.back().micros += ToMicros(seconds);
}

FrameTimes::Summary FrameTimes::Summarise() const {
  Summary s;
  s.frames = frames_.size();
  if (frames_.empty()) return s;
  std::vector<std::int64_t> sorted;
  sorted.reserve(frames_.size());
  // Starting at -1 lets even a first frame of 0 microseconds set longestFrame. Equal times keep
  // the earlier frame.
  std::int64_t longest = -1, settled = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    sorted.push_back(f.micros);
    if (f.micros > longest) {
      longest = f.micros;
      s.longestFrame = i + 1;
    }
    // Times 50, 10, 40, 12 on screens 1, 1, 2, 2 give a longest of 50 but a settled longest of 12,
    // as 50 and 40 each open a screen.
    const bool firstOfScreen = i == 0 || frames_[i - 1].screen != f.screen;
    if (!firstOfScreen) settled = std::max(settled, f.micros);
  }
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 ? static_cast<double>(sorted[n / 2])
                              : (static_cast<double>(sorted[n / 2 - 1]) + sorted[n / 2]) / 2;
  s.medianMs = median / 1e3;
  s.p99Ms = static_cast<double>(Percentile(sorted, 99)) / 1e3;
  s.longestMs = static_cast<double>(longest) / 1e3;
  s.longestSettledMs = static_cast<double>(settled) / 1e3;
  return s;
}

std::string FrameTimes::SummaryLine() const {
  const Summary s = Summarise();
  if (s.frames == 0) return "frames: 0";
  char line[256];
  // A median of 0 would divide by zero, so the ratio is then shown as 0.
  const double ratio = s.medianMs > 0 ? s.longestSettledMs / s.medianMs : 0;
  std::snprintf(line, sizeof line,
                "frames: %zu, median %.3f ms, p99 %.3f ms, longest %.3f ms (frame %zu); "
                "past each screen's first frame: longest %.3f ms (%.1fx the median)",
                s.frames, s.medianMs, s.p99Ms, s.longestMs, s.longestFrame, s.longestSettledMs,
                ratio);
  return line;
}

bool FrameTimes::WriteFile(const std::string& path, std::string* error) const {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  bool ok = true;
  for (const Frame& fr : frames_)
    ok = std::fprintf(f, "%lld %d\n", static_cast<long long>(fr.micros), fr.screen) > 0 && ok;
  // Closing flushes the buffer and can be the first call to report a full disk. It stands before
  // "&& ok" so that the file is closed even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace tvar::app
