// Renderer measurements on the headless context (llvmpipe without a GPU).
//
// BM_CardListDrawCalls/N: draw calls of a frame with N catalogue cards (a sliced card sprite,
//   a thumbnail from a shared thumbnail atlas, a title and a Korean caption each). The counter
//   draw_calls stays the same from 10 to 40 cards.
// BM_InterfaceFrame: a full 1080 x 2340 catalogue interface drawn and read back (one pixel,
//   which waits for the rasteriser), with the time of a frame that only clears measured in the
//   same loop; the counter ui_vs_clear is their ratio.
// BM_ReadFrame: that frame drawn, then read back whole as a saved frame is; the counter
//   read_vs_frame is the read-back's time against the drawn frame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/render/GlContext.h"
#include "host/render/Renderer.h"
#include "host/render/UiDimFold.h"

namespace {

using namespace tvar;
using namespace tvar::host;

struct Gl {
  std::unique_ptr<GlContext> context;
  std::unique_ptr<Renderer> renderer;
  std::string error;
};

Gl& Shared() {
  static Gl gl = [] {
    Gl g;
    auto c = CreateHeadlessContext();
    if (!c) {
      g.error = c.error;
      return g;
    }
    g.context = std::move(c.context);
    auto r = Renderer::Create(*g.context);
    if (!r)
      g.error = r.error;
    else
      g.renderer = std::move(r.renderer);
    return g;
  }();
  return gl;
}

Texture Pattern(int w, int h, int seed) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &t.pixels[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 7 + seed * 40) & 255);
      p[1] = static_cast<std::uint8_t>((y * 5 + seed * 17) & 255);
      p[2] = static_cast<std::uint8_t>(((x ^ y) + seed * 90) & 255);
      p[3] = 255;
    }
  return t;
}

// Textures and strings of a catalogue screen; items point into them.
struct Catalogue {
  Texture cardSprite = Pattern(64, 64, 1);
  Texture thumbnails = Pattern(1024, 1024, 2);  // 8 x 8 thumbnails of 128 px
  Texture white = Pattern(4, 4, 3);
  std::vector<std::string> titles, captions;

  explicit Catalogue(int cards) {
    for (int i = 0; i < cards; ++i) {
      titles.push_back("<b>QN" + std::to_string(55 + i) + "</b> Neo Display");
      captions.push_back("화면 크기 " + std::to_string(43 + i % 5 * 10) + "형 · 스탠드");
    }
  }

  // Cards in two columns of a scroll view that shows `viewport` (the rest is clipped).
  void Cards(int count, PixelRect viewport, float cardW, float cardH,
             std::vector<UiDrawItem>& out) const {
    for (int i = 0; i < count; ++i) {
      const float x = viewport.x + 20 + static_cast<float>(i % 2) * (cardW + 20);
      const float y = viewport.y + viewport.height - static_cast<float>(i / 2 + 1) * (cardH + 20);
      UiDrawItem card;
      card.rect = {x, y, cardW, cardH};
      card.texture = &cardSprite;
      card.sliced = true;
      card.borderPixels = {16, 16, 16, 16};
      card.borderUv = {0.25f, 0.25f, 0.25f, 0.25f};
      card.clipped = true;
      card.clip = viewport;
      out.push_back(card);
      UiDrawItem thumb = card;
      thumb.sliced = false;
      thumb.texture = &thumbnails;
      thumb.rect = {x + 10, y + cardH * 0.3f, cardW - 20, cardH * 0.65f};
      const int cell = i % 64;
      thumb.u0 = static_cast<float>(cell % 8) / 8;
      thumb.u1 = thumb.u0 + 1.0f / 8;
      thumb.v0 = static_cast<float>(cell / 8) / 8;
      thumb.v1 = thumb.v0 + 1.0f / 8;
      out.push_back(thumb);
      UiDrawItem title;
      title.kind = UiDrawItem::Kind::Text;
      title.rect = {x + 10, y + cardH * 0.15f, cardW - 20, cardH * 0.15f};
      title.text = titles[static_cast<size_t>(i)];
      title.fontSize = cardH * 0.08f;
      title.color = {0.1f, 0.1f, 0.1f, 1};
      title.hAlign = HAlign::Center;
      title.clipped = true;
      title.clip = viewport;
      out.push_back(title);
      UiDrawItem caption = title;
      caption.rect.y = y;
      caption.text = captions[static_cast<size_t>(i)];
      caption.fontSize = cardH * 0.06f;
      out.push_back(caption);
    }
  }
};

// The shared context, or null with the benchmark skipped when there is none.
Gl* RequireGl(benchmark::State& state) {
  Gl& gl = Shared();
  if (gl.renderer) return &gl;
  state.SkipWithError(("no headless GL: " + gl.error).c_str());
  return nullptr;
}

void BM_CardListDrawCalls(benchmark::State& state) {
  Gl* shared = RequireGl(state);
  if (!shared) return;
  Gl& gl = *shared;
  const int cards = static_cast<int>(state.range(0));
  Catalogue cat(cards);
  std::vector<UiDrawItem> items;
  // All cards in view: 540 x 960 px, cards of 240 x 40 in two columns.
  cat.Cards(cards, {0, 0, 540, 1300}, 240, 40, items);
  int calls = 0;
  for (auto _ : state) {
    gl.renderer->BeginFrame(540, 1300);
    gl.renderer->DrawUi(items);
    gl.renderer->EndFrame();
    calls = gl.renderer->DrawCalls();
    benchmark::DoNotOptimize(gl.renderer->ReadPixel(0, 0));
  }
  state.counters["draw_calls"] = calls;
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_CardListDrawCalls)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full catalogue interface of BM_InterfaceFrame: a background, a header with a heading,
// four tabs, 40 cards in a clipped scroll view and a progress bar.
constexpr int kInterfaceWidth = 1080, kInterfaceHeight = 2340;
std::vector<UiDrawItem> InterfaceItems(const Catalogue& cat) {
  constexpr int w = kInterfaceWidth, h = kInterfaceHeight;
  std::vector<UiDrawItem> items;
  UiDrawItem bg;
  bg.rect = {0, 0, w, h};
  bg.color = {0.95f, 0.95f, 0.97f, 1};
  items.push_back(bg);
  UiDrawItem header = bg;
  header.rect = {0, h - 260.0f, w, 260};
  header.color = {0.1f, 0.12f, 0.2f, 1};
  items.push_back(header);
  UiDrawItem heading;
  heading.kind = UiDrawItem::Kind::Text;
  heading.rect = {40, h - 240.0f, w - 80.0f, 120};
  heading.text = "<b>Choose your TV</b>  나에게 맞는 TV";
  heading.fontSize = 64;
  heading.vAlign = VAlign::Middle;
  items.push_back(heading);
  for (int t = 0; t < 4; ++t) {  // product-line tabs
    UiDrawItem tab;
    tab.rect = {40 + t * 255.0f, h - 380.0f, 235, 100};
    tab.texture = &cat.cardSprite;
    tab.sliced = true;
    tab.borderPixels = {16, 16, 16, 16};
    tab.borderUv = {0.25f, 0.25f, 0.25f, 0.25f};
    items.push_back(tab);
    UiDrawItem label = tab;
    label.kind = UiDrawItem::Kind::Text;
    label.text = t % 2 ? "라이프스타일" : "<b>Vantix Mini LED</b>";
    label.fontSize = 36;
    label.hAlign = HAlign::Center;
    label.vAlign = VAlign::Middle;
    label.color = {0.1f, 0.1f, 0.1f, 1};
    items.push_back(label);
  }
  // 40 cards of 500 x 460 in a scroll view of 1080 x 1800; those below it are clipped.
  cat.Cards(40, {0, 160, w, 1800}, 500, 460, items);
  UiDrawItem progress;
  progress.rect = {40, 60, w - 80.0f, 24};
  progress.texture = &cat.white;
  progress.fill = ImageFill::Horizontal;
  progress.fillAmount = 0.6f;
  items.push_back(progress);

  return items;
}

// A display-sized frame of `items` (none: clear only), drawn and waited for, as a run that
// draws every frame does.
void DrawAndWait(Gl& gl, std::span<const UiDrawItem> items) {
  gl.renderer->BeginFrame(kInterfaceWidth, kInterfaceHeight);
  if (!items.empty()) gl.renderer->DrawUi(items);
  gl.renderer->EndFrame();
  benchmark::DoNotOptimize(gl.renderer->ReadPixel(0, 0));
}

// Times `baseline` then `measured` in each iteration, as a pair drawn in the same loop, and
// reports each one's mean in milliseconds and `measured` against `baseline`, under the names
// given.
struct PairNames {
  const char* baseline;
  const char* measured;
  const char* ratio;
};
void TimePair(benchmark::State& state, const PairNames& names,
              const std::function<void()>& baseline, const std::function<void()>& measured) {
  using Clock = std::chrono::steady_clock;
  double baseSeconds = 0, measuredSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    baseline();
    auto t1 = Clock::now();
    measured();
    auto t2 = Clock::now();
    baseSeconds += std::chrono::duration<double>(t1 - t0).count();
    measuredSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[names.baseline] = baseSeconds / n * 1e3;
  state.counters[names.measured] = measuredSeconds / n * 1e3;
  state.counters[names.ratio] = baseSeconds > 0 ? measuredSeconds / baseSeconds : 0;
}

void BM_InterfaceFrame(benchmark::State& state) {
  Gl* shared = RequireGl(state);
  if (!shared) return;
  Gl& gl = *shared;
  Catalogue cat(40);
  const std::vector<UiDrawItem> items = InterfaceItems(cat);

  int calls = 0;
  TimePair(
      state, {"clear_ms", "ui_ms", "ui_vs_clear"}, [&] { DrawAndWait(gl, {}); },
      [&] {
        DrawAndWait(gl, items);
        calls = gl.renderer->DrawCalls();
      });
  state.counters["draw_calls"] = calls;
}
// Real time: the rasteriser works on its own threads, which the CPU time of this one misses.
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A modal dialog over the interface of BM_InterfaceFrame (the help panel, the quit dialog): a
// full-screen dim, a sliced panel and its texts. Arg 0 blends the dim over the frame, arg 1
// folds it into the items under it (FoldScreenDims, as the app draws it). modal_vs_interface:
// against the interface alone, drawn in the same loop.
std::vector<UiDrawItem> ModalItems(const Catalogue& cat) {
  constexpr int w = kInterfaceWidth, h = kInterfaceHeight;
  std::vector<UiDrawItem> items = InterfaceItems(cat);
  UiDrawItem dim;
  dim.rect = {0, 0, w, h};
  dim.color = {0.04f, 0.05f, 0.09f, 0.62f};
  items.push_back(dim);
  UiDrawItem panel;
  panel.rect = {60, 700, w - 120.0f, 900};
  panel.texture = &cat.cardSprite;
  panel.sliced = true;
  panel.borderPixels = {44, 44, 44, 44};
  panel.borderUv = {0.25f, 0.25f, 0.25f, 0.25f};
  items.push_back(panel);
  for (int i = 0; i < 5; ++i) {
    UiDrawItem line;
    line.kind = UiDrawItem::Kind::Text;
    line.rect = {120, 1450 - i * 150.0f, w - 240.0f, 120};
    line.text =
        i == 0 ? "<b>How to browse</b>" : "Tap a TV to see it in 3D, then place it in your room.";
    line.fontSize = i == 0 ? 56 : 40;
    line.color = {0.1f, 0.1f, 0.12f, 1};
    items.push_back(line);
  }
  return items;
}

void BM_ModalFrame(benchmark::State& state) {
  Gl* shared = RequireGl(state);
  if (!shared) return;
  Gl& gl = *shared;
  Catalogue cat(40);
  const std::vector<UiDrawItem> plain = InterfaceItems(cat);
  std::vector<UiDrawItem> modal = ModalItems(cat);
  if (state.range(0) != 0 &&
      FoldScreenDims(modal, {0, 0, kInterfaceWidth, kInterfaceHeight}) != 1) {
    state.SkipWithError("the dim did not fold");
    return;
  }
  TimePair(
      state, {"interface_ms", "modal_ms", "modal_vs_interface"}, [&] { DrawAndWait(gl, plain); },
      [&] { DrawAndWait(gl, modal); });
}
BENCHMARK(BM_ModalFrame)
    ->ArgName("folded")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// A saved frame's read-back: the interface frame drawn and waited for (as a run that draws
// every frame does), then read back whole into a kept frame-sized buffer (as a save does, its
// spare already faulted in). read_vs_frame: the read-back against the drawn frame.
void BM_ReadFrame(benchmark::State& state) {
  Gl* shared = RequireGl(state);
  if (!shared) return;
  Gl& gl = *shared;
  Catalogue cat(40);
  const std::vector<UiDrawItem> items = InterfaceItems(cat);
  Texture frame;
  TimePair(
      state, {"frame_ms", "read_ms", "read_vs_frame"}, [&] { DrawAndWait(gl, items); },
      [&] {
        gl.renderer->ReadFrame(frame);
        benchmark::DoNotOptimize(frame.pixels.data());
      });
}
BENCHMARK(BM_ReadFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
