// The catalogue screen with a generated catalogue of 1,000 models (three sizes each, four
// product lines of 250): the start-up frame that makes its 2,000 cards (every screen's Init,
// of which the catalogue's cards are nearly all), and a change of tab (the refill of 250 cards
// and the 0.3 s slide), on the app's own headless start-up. Baselines in the same run: the
// start-up frame with the shipped 17 models (34 cards), and a frame of the catalogue at rest
// (which must run no layout pass).
// Browsing must create and destroy no scene objects: the object counts over all tab changes
// are printed and a non-zero count fails the benchmark.
//
//   bench_catalogue [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <unistd.h>
#include "bench/support/TimingReporter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/Session.h"
#include "catalogue/csUIMain.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ui/UiSystem.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"

namespace {

namespace fs = std::filesystem;

constexpr int kModels = 1000;

long RssBytes() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A folder with the generated data (replacing assets/data/) and the settings files.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tvar-bench-catalogue-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
    const fs::path data = path / "data";
    fs::create_directories(data);
    const fs::path assets = TVAR_BENCH_ASSETS_DIR;
    std::ofstream(data / "language_table.csv") << ReadFile(assets / "data/language_table.csv");

    std::string table =
        "No,Model,Name,Line,Detail,Inch,StandW,StandD,StandH,WallW,WallD,WallH,SizeDetail,"
        "InstallDefault,SortOrder\n";
    std::string thumbs;
    char row[256];
    int n = 0;
    for (int m = 0; m < kModels; ++m) {
      for (int inch : {55, 65, 75}) {
        std::snprintf(row, sizeof row,
                      "%d,G%03d,G%03d Generated,%d,4K panel - 120 Hz - a line of detail,%d,%d,%d,"
                      "%d,%d,24.9,%d,null,0,%d\n",
                      ++n, m, m, 1 + m % 4, inch, inch * 22 + 120, 250, inch * 13 + 60,
                      inch * 22 + 120, inch * 12 + 30, 10 * ((m * 7) % 9));
        table += row;
      }
      std::snprintf(row, sizeof row,
                    "%s    {\"sModel\": \"G%03d\", \"texThumbnail\": \"thumbnails/A9.png\", "
                    "\"listSize\": [55, 65, 75]}",
                    m ? ",\n" : "", m);
      thumbs += row;
    }
    std::ofstream(data / "size_table.csv") << table;
    std::string catalogue = ReadFile(assets / "data/catalogue.json");
    size_t key = catalogue.find("\"listContentThumnail\"");
    size_t open = catalogue.find('[', key);
    size_t close = catalogue.rfind(']');
    catalogue.replace(open, close - open + 1, "[\n" + thumbs + "\n  ]");
    std::ofstream(data / "catalogue.json") << catalogue;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

Folder& Data() {
  static Folder f;
  return f;
}

// A session up to the start-up frame (not run): generated or shipped data.
std::unique_ptr<tvar::app::Session> Prepare(bool generated, const std::string& settingsName) {
  tvar::app::Options o;
  o.headless = true;
  o.settings = (Data().path / settingsName).string();
  fs::remove(o.settings);
  if (generated) o.dataDir = (Data().path / "data").string();
  auto s = std::make_unique<tvar::app::Session>(o);
  if (s->Start() != 0) return nullptr;
  return s;
}

void BM_StartUpFrame(benchmark::State& state) {
  const bool generated = state.range(0) != 0;
  size_t cards = 0, objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = Prepare(generated, "init.txt");
    if (!s) {
      state.SkipWithError("the app did not start");
      return;
    }
    tvar::Engine& e = s->GetEngine();
    const size_t before = e.ObjectsCreated();
    state.ResumeTiming();
    e.Frame();  // the screen controller's start-up: every screen's Init
    state.PauseTiming();
    objects = e.ObjectsCreated() - before;
    cards = 0;
    for (auto& c : csUIManager::instance->csUIMain->listContent)
      cards += c.listButtonContent.size();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["cards"] = static_cast<double>(cards);
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_StartUpFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One session in the catalogue for the browsing benchmarks.
struct Browsing {
  std::unique_ptr<tvar::app::Session> session;
  csUIMain* main = nullptr;
  Browsing() {
    session = Prepare(true, "browse.txt");
    session->GetEngine().Frame();
    csUIManager::instance->csUITitle->ButtonInToMain();
    main = csUIManager::instance->csUIMain.Get();
    main->ButtonHelpClose();
    session->GetEngine().RunFrames(2);
  }
  tvar::Engine& E() { return session->GetEngine(); }
  void Finish() {
    E().RunUntil([this] { return !main->objNoClick->ActiveSelf(); }, 120);
  }
};

Browsing& Browse() {
  static Browsing b;
  return b;
}

size_t g_created = 0, g_destroyed = 0, g_changes = 0;

void BM_TabChangeSlide(benchmark::State& state) {
  Browsing& b = Browse();
  const size_t created = b.E().ObjectsCreated(), destroyed = b.E().ObjectsDestroyed();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const std::uint64_t f0 = b.E().FrameCount();
    b.main->ButtonTap((b.main->iType + 1) % 4);
    b.Finish();
    frames += b.E().FrameCount() - f0;
  }
  g_created += b.E().ObjectsCreated() - created;
  g_destroyed += b.E().ObjectsDestroyed() - destroyed;
  g_changes += state.iterations();
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["cards_shown"] = static_cast<double>(b.main->listInfo.size());
  if (b.E().ObjectsCreated() != created || b.E().ObjectsDestroyed() != destroyed)
    state.SkipWithError("browsing created or destroyed scene objects");
}
BENCHMARK(BM_TabChangeSlide)->Unit(benchmark::kMillisecond);

void BM_TabChangeRefill(benchmark::State& state) {
  Browsing& b = Browse();
  const size_t created = b.E().ObjectsCreated(), destroyed = b.E().ObjectsDestroyed();
  for (auto _ : state) {
    b.main->ButtonTap((b.main->iType + 1) % 4);  // the slide's first step: the refill
    state.PauseTiming();
    b.Finish();
    state.ResumeTiming();
  }
  g_created += b.E().ObjectsCreated() - created;
  g_destroyed += b.E().ObjectsDestroyed() - destroyed;
  g_changes += state.iterations();
}
BENCHMARK(BM_TabChangeRefill)->Unit(benchmark::kMillisecond);

// At rest no layout pass runs (a pass in a frame at rest fails the benchmark), and the update
// step visits only the behaviours with an each-frame step of their own.
void BM_FrameAtRest(benchmark::State& state) {
  Browsing& b = Browse();
  b.E().RunFrames(2);  // whatever the benchmarks before left to settle
  const std::uint64_t passes = tvar::ui::UiSystem::Of(b.E()).LayoutPassCount();
  for (auto _ : state)
    b.E().Frame();
  state.counters["updated"] = static_cast<double>(b.E().UpdatedBehaviourCount());
  if (tvar::ui::UiSystem::Of(b.E()).LayoutPassCount() != passes)
    state.SkipWithError("a frame at rest ran a layout pass");
}
BENCHMARK(BM_FrameAtRest)->Unit(benchmark::kMillisecond);

// The figures of this program, printed after the run.
void PrintSummary(const tvar::bench::TimingReporter& r) {
  auto t = [&](const char* n) { return r.Seconds(n) * 1e3; };  // ms
  double shipped = t("BM_StartUpFrame/0/iterations:5"), big = t("BM_StartUpFrame/1/iterations:5");
  if (shipped > 0 && big > 0)
    std::printf(
        "start-up frame: %.1f ms with 2,000 cards, %.2f ms with 34 (shipped data); "
        "%.1f us per extra card; ratio %.1f\n",
        big, shipped, (big - shipped) * 1e3 / (2000 - 34), big / shipped);
  double slide = t("BM_TabChangeSlide"), refill = t("BM_TabChangeRefill"),
         rest = t("BM_FrameAtRest");
  if (slide > 0 && rest > 0)
    std::printf(
        "tab change: %.2f ms for the whole slide, %.3f ms for its refill step; a frame at rest "
        "%.3f ms (slide / frame at rest %.1f)\n",
        slide, refill, rest, slide / rest);
  std::printf("objects over %zu tab changes: %zu created, %zu destroyed\n", g_changes, g_created,
              g_destroyed);
}

// Resident memory that the start-up frame adds, measured once in this fresh process with the
// sessions kept alive, so that no freed memory is reused between the two.
void ReportMemory() {
  auto measure = [](bool generated, const char* name,
                    std::unique_ptr<tvar::app::Session>& keep) -> long {
    keep = Prepare(generated, name);
    if (!keep) return -1;
    const long before = RssBytes();
    keep->GetEngine().Frame();
    return RssBytes() - before;
  };
  std::unique_ptr<tvar::app::Session> a, b;
  long shipped = measure(false, "mem0.txt", a);
  a.reset();
  long big = measure(true, "mem1.txt", b);
  std::printf(
      "resident memory added by the start-up frame: %.1f MiB with 2,000 cards, %.1f MiB "
      "with 34 (%.1f KiB per extra card)\n",
      big / 1048576.0, shipped / 1048576.0, (big - shipped) / 1024.0 / (2000 - 34));
}

}  // namespace

int main(int argc, char** argv) {
  tvar::Log::SetEchoToStderr(false);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ReportMemory();
  tvar::bench::TimingReporter reporter(PrintSummary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return g_created == 0 && g_destroyed == 0 ? 0 : 1;
}
