// The photo's PNG encoding: our libdeflate writer against libpng at its default level (zlib 6,
// adaptive filters), on a 1080 x 2340 frame of the room with the set in it, as the app drew it
// (the visit's photo, tests/share/golden/visit_floor_photo.png). Time and size are printed as
// ratios to libpng's, measured in the same run; the writer's levels are listed for choosing
// its default.
//
//   bench_share [--frame FILE.png] [--benchmark_filter=...]
//
// --frame encodes another saved frame; without a frame file the app's catalogue frame is
// drawn headless instead.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/Session.h"
#include "bench/support/TimingReporter.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PngCodec.h"
#include "engine/PngWriter.h"
#include "engine/Texture.h"
#include "flow/csUIManager.h"

namespace {

namespace fs = std::filesystem;

tvar::Texture g_frame;
size_t g_oursBytes = 0, g_libpngBytes = 0;

// The catalogue screen as the app draws it: cards with their rendered thumbnails, text, tabs.
bool DrawAppFrame(tvar::Texture& out) {
  const fs::path dir = fs::temp_directory_path() / ("tvar-bench-share-" + std::to_string(getpid()));
  fs::create_directories(dir);
  bool ok = false;
  {
    tvar::app::Options o;
    o.headless = true;
    o.assetsDir = TVAR_BENCH_ASSETS_DIR;
    o.settings = (dir / "settings.txt").string();
    tvar::app::Session session(o);
    if (session.Start() == 0) {
      tvar::Engine& engine = session.GetEngine();
      engine.Frame();
      csUIManager::instance->MenuChoice(1);
      engine.RunSeconds(1.0);
      std::string error;
      ok = session.CaptureFrame(out, &error);
      if (!ok) std::fprintf(stderr, "bench_share: %s\n", error.c_str());
    }
  }
  fs::remove_all(dir);
  return ok;
}

void BM_OurWriter(benchmark::State& state) {
  for (auto _ : state) {
    tvar::PngEncoded e = tvar::WritePng(g_frame);
    g_oursBytes = e.bytes.size();
    benchmark::DoNotOptimize(e.bytes.data());
  }
}
BENCHMARK(BM_OurWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer at its default level with everything on the calling thread: the work a call
// costs, against the time it takes on its own threads above.
void BM_OurWriterOneThread(benchmark::State& state) {
  for (auto _ : state) {
    tvar::PngEncoded e = tvar::WritePng(g_frame, {.threads = 1});
    benchmark::DoNotOptimize(e.bytes.data());
  }
}
BENCHMARK(BM_OurWriterOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer's levels, for choosing its default: time per level, size in the counter.
void BM_OurWriterLevel(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    tvar::PngEncoded e = tvar::WritePng(g_frame, {.level = static_cast<int>(state.range(0))});
    bytes = e.bytes.size();
    benchmark::DoNotOptimize(e.bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OurWriterLevel)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibpngDefault(benchmark::State& state) {
  for (auto _ : state) {
    tvar::PngEncoded e = tvar::EncodePng(g_frame, 6);
    g_libpngBytes = e.bytes.size();
    benchmark::DoNotOptimize(e.bytes.data());
  }
}
BENCHMARK(BM_LibpngDefault)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tvar::Log::SetEchoToStderr(false);
  std::string framePath;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
      framePath = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j)
        argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  if (!framePath.empty()) {
    tvar::PngDecoded d = tvar::ReadPngFile(framePath);
    if (!d) {
      std::fprintf(stderr, "bench_share: %s: %s\n", framePath.c_str(), d.error.c_str());
      return 1;
    }
    g_frame = std::move(*d.image);
  } else if (tvar::PngDecoded room = tvar::ReadPngFile(TVAR_BENCH_ROOM_FRAME)) {
    g_frame = std::move(*room.image);
    framePath = TVAR_BENCH_ROOM_FRAME;
  } else if (!DrawAppFrame(g_frame)) {
    return 1;
  }
  // A screen read back is opaque; a saved frame file may carry alpha 255 or none.
  for (size_t i = 3; i < g_frame.pixels.size(); i += 4)
    g_frame.pixels[i] = 255;
  std::printf("frame: %d x %d%s%s\n", g_frame.width, g_frame.height,
              framePath.empty() ? "" : " from ", framePath.c_str());

  benchmark::Initialize(&argc, argv);
  tvar::bench::TimingReporter reporter([](const tvar::bench::TimingReporter& r) {
    const double ours = r.Seconds("BM_OurWriter/real_time"),
                 libpng = r.Seconds("BM_LibpngDefault/real_time");
    if (ours > 0 && libpng > 0)
      std::printf("PNG encoding, libpng default / ours: %.1fx faster (%.1f ms against %.1f ms)\n",
                  libpng / ours, ours * 1e3, libpng * 1e3);
    if (g_oursBytes && g_libpngBytes)
      std::printf("PNG size, ours / libpng default: %.3f (%zu against %zu bytes)\n",
                  static_cast<double>(g_oursBytes) / static_cast<double>(g_libpngBytes),
                  g_oursBytes, g_libpngBytes);
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
