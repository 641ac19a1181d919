// A frame of the AR screen against a frame of the catalogue at rest, on the app's own headless
// start-up, drawn through EGL on Mesa and read back as a saved frame or a capture would be:
//   - the catalogue at rest (the baseline);
//   - the AR screen scanning the living-room floor: the room as the camera feed, the detected
//     planes and feature points, the guide;
//   - the AR screen with a 65-inch set placed on the floor (planes hidden), its contact shadow
//     and the screen's buttons;
//   - the same AR frame with the AR screen hidden: the room and the model alone, so that the
//     difference is what the interface costs;
//   - the logic of each frame alone (no drawing), so that the rest is drawing and read-back.
//
//   bench_ar [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Session.h"
#include "ar/csGenObject.h"
#include "ar/csUIShow.h"
#include "bench/support/TimingReporter.h"
#include "catalogue/csUIMain.h"
#include "data/csData.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "host/content/PackageParser.h"
#include "preview/csUIView.h"
#include "sim/SimDevice.h"
#include "tools/pack/Packager.h"

namespace {

namespace fs = std::filesystem;

float Number(const std::string& grouped) {
  std::string digits;
  for (char c : grouped)
    if (c != ',') digits += c;
  return std::stof(digits);
}

struct App {
  std::unique_ptr<tvar::app::Session> session;
  std::unique_ptr<tvar::IContentPackage> package;
  fs::path settings;
  bool drawn = false;

  explicit App(const char* name) {
    settings = fs::temp_directory_path() / name;
    fs::remove(settings);
    tvar::app::Options o;
    o.headless = true;
    o.settings = settings.string();
    session = std::make_unique<tvar::app::Session>(o);
    if (session->Start() != 0) std::abort();
    E().Frame();
    csUIManager::instance->csUITitle->ButtonInToMain();
    csUIManager::instance->csUIMain->ButtonHelpClose();
    E().RunFrames(30);
  }
  ~App() {
    session.reset();
    std::error_code ec;
    fs::remove(settings, ec);
  }
  tvar::Engine& E() { return session->GetEngine(); }
  csUIManager& M() { return *csUIManager::instance; }

  // The model's templates at true scale from tvar-pack's code, as the preview's load gives them.
  void Load(const std::string& model) {
    Common::ContentInfo& info = *csData::instance->dicContent.Find(model);
    std::vector<tvar::pack::SizeRow> rows;
    std::vector<int> inches;
    for (auto& s : *info.listSize) {
      tvar::pack::SizeRow r;
      r.model = model;
      r.inch = s.iSize;
      r.standW = Number(s.sSizeStand.w), r.standD = Number(s.sSizeStand.d);
      r.standH = Number(s.sSizeStand.h), r.wallW = Number(s.sSizeWall.w);
      r.wallD = Number(s.sSizeWall.d), r.wallH = Number(s.sSizeWall.h);
      r.sortOrder = info.iShorOrder;
      rows.push_back(r);
      inches.push_back(s.iSize);
    }
    auto plans = tvar::pack::PlanPackages(rows, {{model, inches}});
    auto parsed = tvar::host::ParsePackage(tvar::pack::BuildPackage(plans.at(0)));
    if (!parsed.package) std::abort();
    for (auto& s : *info.listSize) {
      std::string base = std::to_string(s.iSize) + model;
      s.objContentStand = parsed.package->FindTemplate(base + "_Stand_Prefab");
      s.objContentWall = parsed.package->FindTemplate(base + "_Wall_Prefab");
    }
    package = std::move(parsed.package);
  }

  // Into the AR screen on the floor of the living room; waits for the floor plane.
  void IntoAr() {
    Load("A7");
    csData::instance->userSetting.sChoiceModel = "A7";
    M().csUIMain->Owner()->SetActive(false);
    M().MenuChoice(3);
    csData::instance->userSetting.iChoiceSize = 1;
    csData::instance->userSetting.iChoiceInstallType = 0;
    M().csUIView->Owner()->SetActive(false);
    M().MenuChoice(4);
    E().RunFrames(2);
    M().csUIShowThis->ButtonHelpClose();
    session->Device().Ar().SetCamera({0.2f, 1.4f, -1.8f}, 0, 28);
    E().RunUntil(
        [] {
          auto* g = csUIManager::instance->GetEngine()->FindObjectOfType<csGenObject>();
          return g && g->iPlaneState != 0;
        },
        600);
    E().RunSeconds(2);  // the planes grow
  }
  void Place() {
    sim().Input().FingerDown(0, {540, 980});
    E().Frame();
    sim().Input().FingerUp(0);
    E().Frame();
    auto* g = E().FindObjectOfType<csGenObject>();
    if (!g || g->iState != csGenObject::kStatePlaced) std::abort();
  }
  tvar::sim::SimDevice& sim() { return session->Device(); }

  // One frame: the logic, then the drawing and the read-back.
  bool Draw(tvar::Texture& frame) {
    E().Frame();
    std::string why;
    return session->CaptureFrame(frame, &why);
  }
};

enum Scene { kCatalogue, kScanning, kPlaced, kPlacedNoUi };

// The app in one of the scenes. One session at a time: the data hub and the screen controller
// are single instances, so each benchmark makes its own and ends it.
std::unique_ptr<App> Make(Scene s) {
  auto app = std::make_unique<App>("tvar-bench-ar.txt");
  if (s != kCatalogue) app->IntoAr();
  if (s == kPlaced || s == kPlacedNoUi) app->Place();
  if (s == kPlacedNoUi) csUIManager::instance->csUIShowThis->Owner()->SetActive(false);
  return app;
}

void BM_DrawnFrame(benchmark::State& state) {
  auto app = Make(static_cast<Scene>(state.range(0)));
  tvar::Texture frame;
  if (!app->Draw(frame)) {
    state.SkipWithError("no renderer on this machine");
    return;
  }
  for (auto _ : state)
    app->Draw(frame);
}
BENCHMARK(BM_DrawnFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_LogicFrame(benchmark::State& state) {
  auto app = Make(static_cast<Scene>(state.range(0)));
  for (auto _ : state)
    app->E().Frame();
}
BENCHMARK(BM_LogicFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->Iterations(300);

void PrintSummary(const tvar::bench::TimingReporter& r) {
  auto ms = [&](const std::string& n) { return r.Seconds(n) * 1e3; };
  const double cat = ms("BM_DrawnFrame/0/iterations:40"),
               scan = ms("BM_DrawnFrame/1/iterations:40"),
               placed = ms("BM_DrawnFrame/2/iterations:40"),
               bare = ms("BM_DrawnFrame/3/iterations:40");
  const double lCat = ms("BM_LogicFrame/0/iterations:300"),
               lScan = ms("BM_LogicFrame/1/iterations:300"),
               lPlaced = ms("BM_LogicFrame/2/iterations:300");
  if (cat <= 0 || placed <= 0) return;
  std::printf(
      "drawn frame, catalogue at rest %.2f ms; AR scanning (room, planes, points, guide) %.2f ms "
      "= %.2fx; AR placed (room, model, shadow, buttons) %.2f ms = %.2fx\n",
      cat, scan, scan / cat, placed, placed / cat);
  std::printf(
      "where the AR placed frame goes: logic %.3f ms (catalogue %.3f, scanning %.3f); room and "
      "model drawn without the interface %.2f ms (%.0f%%); the interface over them %.2f ms "
      "(%.0f%%)\n",
      lPlaced, lCat, lScan, bare, 100 * bare / placed, placed - bare,
      100 * (placed - bare) / placed);
}

}  // namespace

int main(int argc, char** argv) {
  tvar::Log::SetEchoToStderr(false);
  return tvar::bench::RunWithSummary(argc, argv, PrintSummary);
}
