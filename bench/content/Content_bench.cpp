// Content packages: parsing and template building as a ratio to a memcpy of the same bytes, and
// the resident memory after loading twelve different models in turn through the data hub (five
// stay cached, seven are evicted) against the baseline plus what the five largest hold.
//
// Packages: the largest shipped package (a 256 x 144 picture), and "heavy" variants of the
// catalogue's models whose picture is 1920 x 1080, like a real set's still image. The memory run
// goes through the hub's loader, the content service and its worker thread; the transfer is an
// in-process HTTP client that answers at once, so that the figure is the loader's, not curl's.

#include <benchmark/benchmark.h>

#include "bench/support/TimingReporter.h"
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "host/content/ContentService.h"
#include "host/content/PackageParser.h"
#include "tools/pack/Packager.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ReadText(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<tvar::pack::ModelPlan> Plans() {
  std::vector<tvar::pack::SizeRow> rows;
  std::vector<tvar::pack::Offer> offers;
  std::string error;
  const std::string dir = std::string(TVAR_ASSETS_DIR) + "/data/";
  tvar::pack::ReadSizeTable(ReadText(dir + "size_table.csv"), "size_table.csv", rows, error);
  tvar::pack::ReadOffers(ReadText(dir + "catalogue.json"), "catalogue.json", offers, error);
  return tvar::pack::PlanPackages(rows, offers);
}

struct Packages {
  Bytes shipped;  // the largest shipped package
  Bytes heavy;    // one heavy package
  Packages() {
    for (const auto& p : Plans()) {
      Bytes b = tvar::pack::BuildPackage(p);
      if (b.size() > shipped.size()) shipped = std::move(b);
    }
    heavy = tvar::pack::BuildPackage(Plans().at(0), {1920, 1080});
  }
};

const Packages& Data() {
  static const Packages p;
  return p;
}

void Memcpy(benchmark::State& state, const Bytes& bytes) {
  Bytes out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Parse(benchmark::State& state, const Bytes& bytes) {
  size_t templates = 0;
  for (auto _ : state) {
    auto r = tvar::host::ParsePackage(bytes);
    if (!r.package) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    templates = r.package->TemplateCount();
    benchmark::DoNotOptimize(templates);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["templates"] = double(templates);
}

void BM_MemcpyShipped(benchmark::State& s) {
  Memcpy(s, Data().shipped);
}
void BM_ParseShipped(benchmark::State& s) {
  Parse(s, Data().shipped);
}
void BM_MemcpyHeavy(benchmark::State& s) {
  Memcpy(s, Data().heavy);
}
void BM_ParseHeavy(benchmark::State& s) {
  Parse(s, Data().heavy);
}
BENCHMARK(BM_MemcpyShipped);
BENCHMARK(BM_ParseShipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyHeavy);
BENCHMARK(BM_ParseHeavy)->Unit(benchmark::kMillisecond);

// Instantiating one template into a scene and destroying it: what the preview does per model.
void BM_InstantiateTemplate(benchmark::State& state) {
  auto r = tvar::host::ParsePackage(Data().shipped);
  tvar::Engine engine;
  tvar::TemplateHandle t = r.package->FindTemplate(r.package->TemplateNames().at(0));
  for (auto _ : state) {
    tvar::SceneObject* o = engine.Instantiate(*t);
    engine.Destroy(o);
  }
  engine.RunFrames(1);
}
BENCHMARK(BM_InstantiateTemplate);

// --- memory through the hub ---

class InstantRequest final : public tvar::IHttpRequest {
 public:
  explicit InstantRequest(const Bytes* body) : body_(body) {}
  float Progress() const override { return 1; }
  bool IsDone() const override { return true; }
  bool IsNetworkError() const override { return body_ == nullptr; }
  std::string ErrorText() const override { return body_ ? "" : "no such package"; }
  long Status() const override { return 200; }
  std::vector<std::uint8_t> TakeBody() override { return body_ ? *body_ : Bytes(); }

 private:
  const Bytes* body_;
};

class InstantHttp final : public tvar::IHttpClient {
 public:
  std::map<std::string, Bytes> bodies;  // by URL
  std::shared_ptr<tvar::IHttpRequest> Get(const std::string& url) override {
    auto it = bodies.find(url);
    return std::make_shared<InstantRequest>(it == bodies.end() ? nullptr : &it->second);
  }
  void PostText(const std::string&, const std::string&, const std::string&) override {}
};

long ResidentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void MeasureMemory() {
  std::vector<tvar::pack::ModelPlan> plans = Plans();
  plans.resize(std::min<size_t>(plans.size(), 12));
  InstantHttp http;
  std::vector<std::pair<std::size_t, std::string>> held;  // resident cost per model
  std::string table =
      "No,Model,Name,Line,Detail,Inch,StandW,StandD,StandH,WallW,WallD,WallH,SizeDetail,"
      "InstallDefault,SortOrder\n";
  CommonData catalogue;
  int no = 0;
  for (const auto& p : plans) {
    Bytes b = tvar::pack::BuildPackage(p, {1920, 1080});
    auto parsed = tvar::host::ParsePackage(b);
    held.emplace_back(parsed.package->ResourceBytes() + b.size(), p.code);
    http.bodies["http://bench/Android/" + p.fileName] = std::move(b);
    Common::ContentInfoThumnail t;
    t.sModel = p.code;
    for (const auto& tp : p.templates) {
      if (std::find(t.listSize.begin(), t.listSize.end(), tp.inch) != t.listSize.end()) continue;
      t.listSize.push_back(tp.inch);
      table += std::to_string(++no) + "," + p.code + "," + p.code + " Name,1,detail," +
               std::to_string(tp.inch) + ",1000,200,700,1000,30,600,null,0,10\n";
    }
    catalogue.listContentThumnail.push_back(std::move(t));
  }
  std::sort(held.rbegin(), held.rend());
  std::size_t fiveLargest = 0;
  for (size_t i = 0; i < 5 && i < held.size(); ++i)
    fiveLargest += held[i].first;

  tvar::Engine engine(std::make_unique<tvar::FixedClock>(1.0 / 60.0));
  // Frames are far quicker than a parse on the worker: give each one a little real time.
  engine.AddEventHook([] { usleep(200); });
  tvar::host::ContentService service(http);
  engine.SetService<tvar::IContentService>(&service);
  engine.BeginBatch();
  auto* hub = engine.CreateObject("Data")->AddComponent<csData>();
  hub->dataContent = catalogue;
  auto asset = std::make_shared<tvar::TextAsset>();
  asset->path = "bench/size_table.csv";
  asset->text = table;
  hub->dataSize = asset;
  hub->sBaseUrl = "http://bench";
  engine.EndBatch();

  malloc_trim(0);
  const long baseline = ResidentKiB();
  long peak = baseline;
  int ok = 0;
  std::vector<long> perLoad;
  for (const auto& p : plans) {
    int code = -1;
    hub->PackageLoad(
        p.code, [&](std::int32_t c) { code = c; }, [](float) {});
    engine.RunUntil([&] { return code != -1; }, 100000);
    ok += code == 0;
    if (code != 0) std::printf("load %s: code %d\n", p.code.c_str(), code);
    peak = std::max(peak, ResidentKiB());
    perLoad.push_back(ResidentKiB() - baseline);
  }
  const long after = ResidentKiB();
  if (ok != int(plans.size()))
    std::printf("memory: %zu models in the dictionary; authoring errors: %s\n",
                hub->dicContent.Size(),
                engine.AuthoringErrors().empty() ? "none" : engine.AuthoringErrors()[0].c_str());
  std::printf(
      "memory: %d of %zu loads ok, %zu cached; resident %ld KiB at baseline, %ld KiB after "
      "(+%ld KiB, peak +%ld KiB); the five largest packages hold %zu KiB (bytes + decoded "
      "pixels and geometry); after / (baseline + five largest) = %.2f\n",
      ok, plans.size(), hub->dicBundle.size(), baseline, after, after - baseline, peak - baseline,
      fiveLargest / 1024, double(after) / double(baseline + long(fiveLargest / 1024)));
  std::printf("memory: resident above baseline after each load (KiB):");
  for (long k : perLoad)
    std::printf(" %ld", k);
  std::printf("\n");
}

// Prints the console report, then parse time as a ratio to the memcpy of the same bytes.
// The figures of this program, printed after the run.
void PrintSummary(const tvar::bench::TimingReporter& r) {
  for (const char* which : {"Shipped", "Heavy"}) {
    double parse = r.Seconds(std::string("BM_Parse") + which);
    double copy = r.Seconds(std::string("BM_Memcpy") + which);
    if (parse > 0 && copy > 0)
      std::printf("parse + templates / memcpy, %s package: %.0f (%.3f ms vs %.5f ms)\n", which,
                  parse / copy, parse * 1e3, copy * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tvar::Log::SetEchoToStderr(getenv("BENCH_LOG") != nullptr);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MeasureMemory();
  tvar::bench::TimingReporter reporter(PrintSummary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("package sizes: shipped largest %zu bytes, heavy %zu bytes\n", Data().shipped.size(),
              Data().heavy.size());
  return 0;
}
