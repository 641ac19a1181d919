// Building the model dictionary from a generated 20,000-row size table, as a ratio to the
// part of the work that cannot be avoided: splitting the same text into lines and fields
// without converting anything. Both run in the same process, so the ratio holds on a noisy
// machine where the absolute times do not. A memcpy of the same bytes is printed for scale.
//
// The table: 2,000 models of 10 sizes each; the catalogue offers 9 of the 10 sizes of every
// model, so one row in ten is skipped by the whitelist, as in the shipped table.

#include <benchmark/benchmark.h>

#include "bench/support/TimingReporter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/TextTable.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace {

constexpr int kModels = 2000;
constexpr int kSizesPerModel = 10;

struct Fixture {
  std::string table;
  CommonData catalogue;

  Fixture() {
    table =
        "No,Model,Name,Line,Detail,Inch,StandW,StandD,StandH,WallW,WallD,WallH,SizeDetail,"
        "InstallDefault,SortOrder\n";
    char row[256];
    int n = 0;
    for (int m = 0; m < kModels; ++m) {
      Common::ContentInfoThumnail t;
      t.sModel = "M" + std::to_string(m);
      for (int s = 0; s < kSizesPerModel; ++s) {
        int inch = 40 + 5 * s;
        if (s != kSizesPerModel - 1) t.listSize.push_back(inch);
        std::snprintf(row, sizeof row,
                      "%d,M%d,M%d Model name,%d,4K panel - 120 Hz - a line of detail,%d,%d,%d,%d,"
                      "%d,%d.%d,%d,%s,%d,%d\n",
                      ++n, m, m, 1 + m % 4, inch, inch * 22 + 120, 200 + s * 10, inch * 13 + 60,
                      inch * 22 + 120, 24 + s, s, inch * 12 + 30, s % 3 ? "null" : "Weight 20 kg",
                      m % 2, 10 * (m % 7));
        table += row;
      }
      catalogue.listContentThumnail.push_back(std::move(t));
    }
  }
};

const Fixture& Data() {
  static const Fixture f;
  return f;
}

void BM_MemcpyTable(benchmark::State& state) {
  const std::string& text = Data().table;
  std::vector<char> out(text.size());
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyTable);

void BM_SplitOnly(benchmark::State& state) {
  const std::string& text = Data().table;
  std::vector<std::string_view> f;
  for (auto _ : state) {
    size_t fields = 0;
    tvar::ForEachTableRow(text, [&](std::string_view row, int) {
      tvar::SplitFields(row, ',', f);
      fields += f.size();
      benchmark::DoNotOptimize(f.data());
      return true;
    });
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitOnly);

void BM_SetSizeData(benchmark::State& state) {
  tvar::Engine engine;
  engine.BeginBatch();
  auto* hub = engine.CreateObject("Data")->AddComponent<csData>();
  hub->dataContent = Data().catalogue;
  auto asset = std::make_shared<tvar::TextAsset>();
  asset->path = "generated/size_table.csv";
  asset->text = Data().table;
  hub->dataSize = asset;
  engine.EndBatch();  // the first SetSizeData, by OnCreate
  if (hub->dicContent.Size() != static_cast<size_t>(kModels)) {
    state.SkipWithError("the generated table did not load");
    return;
  }
  for (auto _ : state) {
    hub->SetSizeData();
    benchmark::DoNotOptimize(hub->dicContent.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * asset->text.size()));
  state.counters["models"] = static_cast<double>(hub->dicContent.Size());
}
BENCHMARK(BM_SetSizeData);

// Prints the console report, then the ratios of the mean times per iteration.
// The figures of this program, printed after the run.
void PrintSummary(const tvar::bench::TimingReporter& r) {
  double split = r.Seconds("BM_SplitOnly"), load = r.Seconds("BM_SetSizeData"),
         copy = r.Seconds("BM_MemcpyTable");
  if (split > 0 && load > 0)
    std::printf(
        "SetSizeData / split only: %.2f  (SetSizeData %.3f ms, split %.3f ms, "
        "memcpy %.4f ms, %zu bytes, %d rows)\n",
        load / split, load * 1e3, split * 1e3, copy * 1e3, Data().table.size(),
        kModels * kSizesPerModel);
}

}  // namespace

int main(int argc, char** argv) {
  tvar::Log::SetEchoToStderr(false);
  return tvar::bench::RunWithSummary(argc, argv, PrintSummary);
}
