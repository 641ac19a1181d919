// The preview on the app's own headless start-up, with packages that tvar-pack's code builds,
// served by the development content server on loopback (real HTTP, real parsing on the
// content service's worker):
//   - the frames around a download's completion: from the request to ten frames after the
//     model is on show, the longest frame against the median frame of the same download (the
//     package is parsed and its images decoded on the worker; no frame may wait for them, goal
//     2x or less);
//   - one gesture frame (a finger turning the model on the render view) against a frame at
//     rest with the same model on show.
// Frames are the engine's logic frames; a headless run draws only frames that something reads.
// With TVAR_BENCH_TRACE set, every download frame longer than four medians is printed with its
// place among the download's frames (the model shows ten frames before the end).
//
//   bench_preview [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Session.h"
#include "bench/support/TimingReporter.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "preview/csUIView.h"
#include "sim/SimDevice.h"
#include "tools/devserver/DevServer.h"
#include "tools/pack/Packager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The packages of the shipped catalogue in a temporary folder, a server for them and a
// session that talks to it. Made once for the whole run.
struct Stage {
  fs::path dir;
  std::unique_ptr<tvar::tools::DevServer> server;
  std::unique_ptr<tvar::app::Session> session;
  std::vector<std::string> models;

  Stage() {
    tvar::Log::SetEchoToStderr(false);
    std::string pattern = (fs::temp_directory_path() / "tvar-bench-preview-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    const fs::path data = fs::path(TVAR_ASSETS_DIR) / "data";
    std::vector<tvar::pack::SizeRow> rows;
    std::vector<tvar::pack::Offer> offers;
    std::string error;
    if (!tvar::pack::ReadSizeTable(ReadFile(data / "size_table.csv"), "size_table.csv", rows,
                                   error) ||
        !tvar::pack::ReadOffers(ReadFile(data / "catalogue.json"), "catalogue.json", offers,
                                error)) {
      std::fprintf(stderr, "bench_preview: %s\n", error.c_str());
      std::abort();
    }
    fs::create_directories(dir / "content");
    for (const tvar::pack::ModelPlan& plan : tvar::pack::PlanPackages(rows, offers)) {
      const std::vector<std::uint8_t> bytes = tvar::pack::BuildPackage(plan);
      std::ofstream(dir / "content" / plan.fileName, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      models.push_back(plan.code);
    }
    tvar::tools::DevServerOptions so;
    so.contentDir = (dir / "content").string();
    server = std::make_unique<tvar::tools::DevServer>(so, [](std::string_view) {});
    if (!server->Start().ok) std::abort();

    tvar::app::Options o;
    o.headless = true;
    o.assetsDir = TVAR_ASSETS_DIR;
    o.settings = (dir / "settings.txt").string();
    o.contentUrl = server->BaseUrl();
    session = std::make_unique<tvar::app::Session>(o);
    if (session->Start() != 0) std::abort();
    Engine().Frame();
    csUIManager::instance->csUITitle->Owner()->SetActive(false);
  }
  ~Stage() {
    session.reset();
    server.reset();
    fs::remove_all(dir);
  }
  tvar::Engine& Engine() { return session->GetEngine(); }
  csUIView& View() { return *csUIManager::instance->csUIView; }
  void Open(const std::string& model) {
    csData::instance->userSetting.sChoiceModel = model;
    csUIManager::instance->iIndex = 1;
    csUIManager::instance->MenuChoice(3);
  }
  void Close() { View().ButtonClose(); }
  double TimedFrame() {
    const Clock::time_point t0 = Clock::now();
    Engine().Frame();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

Stage& TheStage() {
  static Stage* stage = new Stage();  // kept for the process: the session's GL state
  return *stage;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One download per iteration: models in turn, so that the cache of five evicts each model
// before it comes round again and every open downloads.
void BM_DownloadFrames(benchmark::State& state) {
  Stage& s = TheStage();
  size_t next = 0;
  double worstRatio = 0, sumRatio = 0;
  int downloads = 0;
  for (auto _ : state) {
    const std::string model = s.models[next++ % s.models.size()];
    s.Open(model);
    if (s.View().iStateDownload != -1) {  // still cached: not a download
      s.Close();
      s.Engine().Frame();
      continue;
    }
    std::vector<double> frames;
    for (int i = 0; i < 100000 && !s.View().trGen; ++i)
      frames.push_back(s.TimedFrame());
    for (int i = 0; i < 10; ++i)
      frames.push_back(s.TimedFrame());
    if (std::getenv("TVAR_BENCH_TRACE")) {
      for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i] > 4 * Median(frames))
          std::fprintf(stderr, "%s frame %zu of %zu: %.1f us\n", model.c_str(), i, frames.size(),
                       frames[i] * 1e6);
    }
    const double longest = *std::max_element(frames.begin(), frames.end());
    const double ratio = longest / Median(frames);
    state.SetIterationTime(longest);
    worstRatio = std::max(worstRatio, ratio);
    sumRatio += ratio;
    ++downloads;
    s.Close();
    s.Engine().Frame();
  }
  state.counters["longest_over_median"] = downloads ? sumRatio / downloads : 0;
  state.counters["worst_longest_over_median"] = worstRatio;
}
BENCHMARK(BM_DownloadFrames)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// One model generation alone (the completion step's main work): destroy, instantiate,
// presentation component, normalising.
void BM_GenObejct(benchmark::State& state) {
  Stage& s = TheStage();
  s.Open("A9");
  for (int i = 0; i < 100000 && !s.View().trGen; ++i)
    s.Engine().Frame();
  for (auto _ : state)
    s.View().GenObejct();
  s.Close();
  s.Engine().Frame();
}
BENCHMARK(BM_GenObejct)->Unit(benchmark::kMicrosecond);

// A frame with the model on show and nobody touching it.
void BM_FrameAtRest(benchmark::State& state) {
  Stage& s = TheStage();
  s.Open("A9");
  for (int i = 0; i < 100000 && !s.View().trGen; ++i)
    s.Engine().Frame();
  s.View().ButtonHelpClose();
  for (auto _ : state)
    s.Engine().Frame();
  s.Close();
  s.Engine().Frame();
}
BENCHMARK(BM_FrameAtRest)->Unit(benchmark::kMicrosecond);

// A frame in which a finger moves on the render view and turns the model.
void BM_FrameTurning(benchmark::State& state) {
  Stage& s = TheStage();
  s.Open("A9");
  for (int i = 0; i < 100000 && !s.View().trGen; ++i)
    s.Engine().Frame();
  s.View().ButtonHelpClose();
  auto& input = s.session->Device().Input();
  const tvar::Vec2 c = s.View().rectRender->ScreenRect().center();
  input.FingerDown(0, c);
  s.Engine().Frame();
  float x = 0;
  for (auto _ : state) {
    x = x > 200 ? -200 : x + 7;  // keeps moving, never lifts
    input.FingerMove(0, c + tvar::Vec2{x, 0});
    s.Engine().Frame();
  }
  input.FingerUp(0);
  s.Engine().Frame();
  s.Close();
  s.Engine().Frame();
}
BENCHMARK(BM_FrameTurning)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return tvar::bench::RunWithSummary(argc, argv, [](const tvar::bench::TimingReporter& r) {
    const double rest = r.Seconds("BM_FrameAtRest");
    if (rest > 0)
      std::printf("turning frame / frame at rest: %.2f\n", r.Seconds("BM_FrameTurning") / rest);
    if (rest > 0)
      std::printf("model generation / frame at rest: %.2f\n", r.Seconds("BM_GenObejct") / rest);
    std::printf("download: see longest_over_median (goal 2 or less)\n");
  });
}
