// tvar-pack's flat artwork (the catalogue thumbnails it draws, assets/thumbnails/*.png) as PNG
// at several row filters and zlib levels: the time to decode the whole set with the app's
// decoder (DecodePng, whose fast path takes these files) and the bytes it takes, each as a
// ratio to the thumbnails' former setting (level 9, libpng's adaptive filters), measured in the
// same run; and the same against the former decoder (libpng alone) on the former files, which
// is what start-up paid before.
//
//   bench_pack [--thumbnails DIR] [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/TimingReporter.h"
#include "engine/PngCodec.h"
#include "engine/PngFastDecode.h"
#include "engine/Texture.h"

namespace {

namespace fs = std::filesystem;

struct Setting {
  const char* name;
  tvar::PngEncodeOptions options;
};

// The first is the baseline; the one tvar-pack writes is marked in the summary.
const Setting kSettings[] = {
    {"L9_Adaptive", {9, tvar::PngRowFilter::Adaptive}},
    {"L6_Adaptive", {6, tvar::PngRowFilter::Adaptive}},
    {"L9_None", {9, tvar::PngRowFilter::None}},
    {"L9_Sub", {9, tvar::PngRowFilter::Sub}},
    {"L9_Up", {9, tvar::PngRowFilter::Up}},
    {"L9_Average", {9, tvar::PngRowFilter::Average}},
    {"L9_Paeth", {9, tvar::PngRowFilter::Paeth}},
    {"L6_Sub", {6, tvar::PngRowFilter::Sub}},
    {"L6_Up", {6, tvar::PngRowFilter::Up}},
    {"L3_Up", {3, tvar::PngRowFilter::Up}},
};
constexpr const char* kChosen = "L9_Sub";

std::vector<tvar::Texture> g_images;
std::vector<std::vector<std::vector<std::uint8_t>>> g_encoded;  // [setting][image]
std::vector<size_t> g_bytes;                                    // [setting]

bool LoadImages(const std::string& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    tvar::PngDecoded d = tvar::ReadPngFile(f.string());
    if (!d) {
      std::fprintf(stderr, "bench_pack: %s: %s\n", f.c_str(), d.error.c_str());
      return false;
    }
    g_images.push_back(std::move(*d.image));
  }
  if (g_images.empty()) std::fprintf(stderr, "bench_pack: no PNG files in %s\n", dir.c_str());
  return !g_images.empty();
}

bool EncodeAll() {
  for (const Setting& s : kSettings) {
    auto& out = g_encoded.emplace_back();
    size_t bytes = 0;
    for (const tvar::Texture& t : g_images) {
      tvar::PngEncoded e = tvar::EncodePng(t, s.options);
      if (!e.ok()) {
        std::fprintf(stderr, "bench_pack: %s: %s\n", s.name, e.error.c_str());
        return false;
      }
      bytes += e.bytes.size();
      out.push_back(std::move(e.bytes));
    }
    g_bytes.push_back(bytes);
  }
  return true;
}

// Decodes the whole set once per iteration, as start-up does.
void BM_Decode(benchmark::State& state, size_t setting) {
  const auto& files = g_encoded[setting];
  for (auto _ : state)
    for (const auto& f : files) {
      tvar::PngDecoded d = tvar::DecodePng(f);
      benchmark::DoNotOptimize(d.image);
    }
}

// The former decoder on the former files.
void BM_DecodeLibpng(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& f : g_encoded[0]) {
      tvar::PngDecoded d = tvar::detail::DecodePngWithLibpng(f);
      benchmark::DoNotOptimize(d.image);
    }
}

std::string Name(size_t i) {
  return std::string("BM_Decode/") + kSettings[i].name;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = TVAR_BENCH_THUMBNAILS_DIR;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--thumbnails") == 0 && i + 1 < argc) {
      dir = argv[i + 1];
      std::memmove(argv + i, argv + i + 2, sizeof(char*) * static_cast<size_t>(argc - i - 1));
      argc -= 2;
      --i;
    }
  if (!LoadImages(dir) || !EncodeAll()) return 1;
  for (size_t i = 0; i < std::size(kSettings); ++i)
    benchmark::RegisterBenchmark(Name(i).c_str(), BM_Decode, i)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_DecodeLibpng/L9_Adaptive", BM_DecodeLibpng)
      ->Unit(benchmark::kMillisecond);
  return tvar::bench::RunWithSummary(argc, argv, [](const tvar::bench::TimingReporter& r) {
    const double base = r.Seconds(Name(0));
    std::printf("%zu thumbnails, against %s (decode time, bytes):\n", g_images.size(),
                kSettings[0].name);
    for (size_t i = 0; i < std::size(kSettings); ++i) {
      const double t = r.Seconds(Name(i));
      if (t <= 0 || base <= 0) continue;
      std::printf("  %-12s decode %.2fx, size %.2fx (%zu bytes)%s\n", kSettings[i].name, t / base,
                  static_cast<double>(g_bytes[i]) / static_cast<double>(g_bytes[0]), g_bytes[i],
                  std::strcmp(kSettings[i].name, kChosen) == 0 ? "  <- tvar-pack" : "");
    }
    const double before = r.Seconds("BM_DecodeLibpng/L9_Adaptive");
    for (size_t i = 0; i < std::size(kSettings); ++i)
      if (std::strcmp(kSettings[i].name, kChosen) == 0 && before > 0)
        std::printf(
            "%s with DecodePng against %s with libpng alone (start-up before): "
            "decode %.2fx\n",
            kChosen, kSettings[0].name, r.Seconds(Name(i)) / before);
  });
}
