// Download of a 20 MB body over loopback through CurlHttpClient, as a ratio to the curl command
// line fetching the same URL from the same server in the same run (and, for scale, to one memcpy
// of the same bytes). Each is timed whole, N times; the medians and their ratio are printed.
//
//   build/default/bench/http/bench_http [--benchmark_repetitions=N]
//
// The curl command line pays for starting a process; it writes once to /dev/null (the transfer
// alone) and once to a file on tmpfs (the bytes land in fresh memory, as the client's body does:
// on this machine filling 20 MB of fresh pages costs about as much as the transfer itself). The
// client is polled the way the frame thread polls it (every 100 us here).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/http/CurlHttpClient.h"
#include "tools/httpserver/HttpServer.h"

extern char** environ;

namespace {

constexpr std::size_t kBodyBytes = std::size_t{20} * 1000 * 1000;
constexpr int kRepetitions = 15;

std::string gUrl;
std::string gBody;

void BM_CurlHttpClientGet(benchmark::State& state) {
  tvar::host::CurlHttpClient client;
  for (auto _ : state) {
    auto req = client.Get(gUrl);
    while (!req->IsDone())
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::vector<std::uint8_t> body = req->TakeBody();
    if (req->IsNetworkError() || body.size() != kBodyBytes) {
      state.SkipWithError(("download failed: " + req->ErrorText()).c_str());
      break;
    }
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}

// Runs the curl command line once per iteration, writing the body to output.
void RunCurlCommandLine(benchmark::State& state, const std::string& output) {
  std::vector<std::string> args = {"curl", "-s", "-f", "-o", output, gUrl};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("curl is not on PATH");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}

// The bytes are dropped: the cost of the transfer alone.
void BM_CurlCommandLine(benchmark::State& state) {
  RunCurlCommandLine(state, "/dev/null");
}

// The bytes land in fresh memory (a file on tmpfs), as they do in the client's body.
void BM_CurlCommandLineToTmpfs(benchmark::State& state) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::is_directory("/dev/shm", ec)
                                  ? std::filesystem::path("/dev/shm")
                                  : std::filesystem::temp_directory_path();
  std::filesystem::path file = dir / ("tvar-bench-http-" + std::to_string(::getpid()));
  RunCurlCommandLine(state, file.string());
  std::filesystem::remove(file, ec);
}

void BM_MemcpyOfBody(benchmark::State& state) {
  std::vector<char> target(kBodyBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), gBody.data(), kBodyBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
}

void Whole(benchmark::internal::Benchmark* b) {
  b->Iterations(1)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CurlHttpClientGet)->Apply(Whole);
BENCHMARK(BM_CurlCommandLine)->Apply(Whole);
BENCHMARK(BM_CurlCommandLineToTmpfs)->Apply(Whole);
BENCHMARK(BM_MemcpyOfBody)->Apply(Whole);

// Collects the median real time of each benchmark and prints the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medianMs_[r.run_name.function_name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double client = medianMs_["BM_CurlHttpClientGet"];
    double curl = medianMs_["BM_CurlCommandLine"];
    double curlTmpfs = medianMs_["BM_CurlCommandLineToTmpfs"];
    double copy = medianMs_["BM_MemcpyOfBody"];
    std::printf(
        "20 MB over loopback, medians of %d: CurlHttpClient %.1f ms, curl command line "
        "%.1f ms (to /dev/null), %.1f ms (to tmpfs), memcpy %.2f ms\n",
        kRepetitions, client, curl, curlTmpfs, copy);
    if (client > 0 && curl > 0) {
      std::printf("CurlHttpClient / curl command line = %.2f\n", client / curl);
    }
    if (client > 0 && curlTmpfs > 0) {
      std::printf("CurlHttpClient / curl command line to tmpfs = %.2f\n", client / curlTmpfs);
    }
    if (client > 0 && copy > 0) std::printf("CurlHttpClient / memcpy = %.1f\n", client / copy);
  }

 private:
  std::map<std::string, double> medianMs_;
};

}  // namespace

int main(int argc, char** argv) {
  gBody.assign(kBodyBytes, '\0');
  for (std::size_t i = 0; i < gBody.size(); ++i)
    gBody[i] = static_cast<char>(i * 131 + (i >> 9));
  tvar::tools::HttpServerOptions options;
  tvar::tools::HttpServer server(options);
  server.Route("GET", "/body", [](const tvar::tools::HttpRequest&) {
    tvar::tools::HttpResponse r;
    r.body = gBody;
    return r;
  });
  tvar::tools::HttpStartResult started = server.Start();
  if (!started.ok) {
    std::fprintf(stderr, "bench_http: %s\n", started.error.c_str());
    return 1;
  }
  gUrl = server.BaseUrl() + "/body";

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  server.Stop();
  return 0;
}
