#pragma once
// A console reporter that also keeps each benchmark's real time per iteration, so that a
// program can print its figures as ratios to a baseline measured in the same run:
//
//   tvar::bench::TimingReporter reporter([](const tvar::bench::TimingReporter& r) {
//     std::printf("parse / memcpy: %.0f\n", r.Seconds("BM_Parse") / r.Seconds("BM_Memcpy"));
//   });
//   benchmark::RunSpecifiedBenchmarks(&reporter);

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tvar::bench {

class TimingReporter : public benchmark::ConsoleReporter {
 public:
  using Summary = std::function<void(const TimingReporter&)>;
  explicit TimingReporter(Summary summary) : summary_(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() * ToSeconds(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (summary_) summary_(*this);
  }

  // Real seconds per iteration of the named benchmark; 0 when it did not run.
  double Seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? 0.0 : it->second;
  }

 private:
  static double ToSeconds(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1e-9;
      case benchmark::kMicrosecond: return 1e-6;
      case benchmark::kMillisecond: return 1e-3;
      default: return 1.0;
    }
  }
  Summary summary_;
  std::map<std::string, double> seconds_;
};

// The whole main() of a benchmark program whose figures summary prints: reads the command line
// (an argument it does not know is an error, exit 1), runs the benchmarks it selects, then the
// summary.
inline int RunWithSummary(int argc, char** argv, TimingReporter::Summary summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter(std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tvar::bench
