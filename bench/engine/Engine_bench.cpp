// Cost of one frame of the loop with many shown behaviours and suspended frame tasks, the
// cost of resuming one task as a ratio to one std::function call, and what sleeping tasks
// add to a frame, all measured in the same run.
//
//   build/default/bench/engine/bench_engine
//
// Read BM_Frame's time per iteration as the cost per frame; BM_TaskResume and
// BM_StdFunctionCall give the per-resume and per-call costs whose ratio the summary prints;
// BM_BareCoroutineResume is the floor, a coroutine resumed without any scheduler;
// BM_TaskResumeWithDueWaits against BM_TaskResume is that step with seconds waits come due,
// which it merges into its run in start order; BM_Sleepers/2000 against BM_Sleepers/0 is a frame
// with 2,000 tasks waiting for a time that never comes against the same frame without them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <coroutine>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/support/TimingReporter.h"
#include "engine/Engine.h"

namespace {

using namespace tvar;

class Ticker : public Reflected<Ticker> {
 public:
  static void Describe(TypeTable<Ticker>& t) { t.Name("Ticker"); }
  int ticks = 0;

 protected:
  void OnUpdate() override { ++ticks; }
};

FrameTask Sleeper() {
  for (;;)
    co_await WaitSeconds(1e9);  // suspended, never due
}

FrameTask Looper(std::int64_t* n) {
  for (;;) {
    co_await NextFrame();
    ++*n;
  }
}

void BM_Frame(benchmark::State& state) {
  const int behaviours = static_cast<int>(state.range(0));
  const int tasks = static_cast<int>(state.range(1));
  Engine engine;
  auto* root = engine.CreateObject("Root");
  std::vector<Ticker*> tickers;
  for (int i = 0; i < behaviours; ++i)
    tickers.push_back(engine.CreateObject("B" + std::to_string(i), root)->AddComponent<Ticker>());
  for (int i = 0; i < tasks; ++i)
    tickers[static_cast<size_t>(i) % tickers.size()]->StartTask(Sleeper());
  engine.Frame();  // starts
  for (auto _ : state)
    engine.Frame();
  state.counters["behaviours"] = behaviours;
  state.counters["tasks"] = tasks;
}
BENCHMARK(BM_Frame)
    ->Args({2000, 2000})
    ->Args({2000, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

// One task resumed per frame vs. the rest of an otherwise empty frame is noise; instead resume
// many tasks that are all due and divide.
void BM_TaskResume(benchmark::State& state) {
  const int tasks = 2000;
  Engine engine;
  auto* t = engine.CreateObject("T")->AddComponent<Ticker>();
  std::int64_t n = 0;
  for (int i = 0; i < tasks; ++i)
    t->StartTask(Looper(&n));
  for (auto _ : state)
    engine.Frame();
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_TaskResume)->Unit(benchmark::kMicrosecond);

FrameTask Waker(std::int64_t* n) {
  for (;;) {
    co_await WaitSeconds(0);  // due in the next frame's step
    ++*n;
  }
}

// BM_TaskResume's frame with one task in a hundred waiting for seconds that come due in every
// frame instead of for the next frame: the step merges them into its run in start order.
void BM_TaskResumeWithDueWaits(benchmark::State& state) {
  const int tasks = 2000;
  Engine engine;
  auto* t = engine.CreateObject("T")->AddComponent<Ticker>();
  std::int64_t n = 0;
  for (int i = 0; i < tasks; ++i)
    t->StartTask(i % 100 == 50 ? Waker(&n) : Looper(&n));
  for (auto _ : state)
    engine.Frame();
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_TaskResumeWithDueWaits)->Unit(benchmark::kMicrosecond);

void BM_StdFunctionCall(benchmark::State& state) {
  std::int64_t n = 0;
  std::vector<std::function<void()>> fns(2000, [&n] { ++n; });
  for (auto _ : state) {
    for (auto& f : fns)
      f();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_StdFunctionCall)->Unit(benchmark::kMicrosecond);

// The floor under BM_TaskResume: 2,000 bare coroutines resumed from a vector, each suspending
// on std::suspend_always, with no scheduler at all. Not a goal; it shows how much of a task
// resume is the coroutine's own resume and suspend.
struct Bare {
  struct promise_type {
    Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
  std::coroutine_handle<promise_type> handle;
};

Bare BareLooper(std::int64_t* n) {
  for (;;) {
    co_await std::suspend_always{};
    ++*n;
  }
}

void BM_BareCoroutineResume(benchmark::State& state) {
  std::int64_t n = 0;
  std::vector<std::coroutine_handle<Bare::promise_type>> handles;
  for (int i = 0; i < 2000; ++i)
    handles.push_back(BareLooper(&n).handle);
  for (auto _ : state) {
    for (auto h : handles)
      h.resume();
    benchmark::ClobberMemory();
  }
  for (auto h : handles)
    h.destroy();
  state.SetItemsProcessed(n);
}
BENCHMARK(BM_BareCoroutineResume)->Unit(benchmark::kMicrosecond);

// A frame of 100 looping tasks with and without 2,000 sleeping ones: a sleeper should cost
// the frame nothing until its time comes. The loopers start first in both, so that they lie
// alike in memory and only the sleepers' own cost shows.
void BM_Sleepers(benchmark::State& state) {
  const int sleepers = static_cast<int>(state.range(0));
  Engine engine;
  auto* t = engine.CreateObject("T")->AddComponent<Ticker>();
  std::int64_t n = 0;
  for (int i = 0; i < 100; ++i)
    t->StartTask(Looper(&n));
  for (int i = 0; i < sleepers; ++i)
    t->StartTask(Sleeper());
  engine.Frame();
  for (auto _ : state)
    engine.Frame();
  state.counters["sleepers"] = sleepers;
}
BENCHMARK(BM_Sleepers)->Arg(2000)->Arg(0)->Unit(benchmark::kNanosecond);

// The ratio of the two per-item costs (2,000 items per iteration), printed after the run.
void PrintSummary(const tvar::bench::TimingReporter& r) {
  double resume = r.Seconds("BM_TaskResume") / 2000, call = r.Seconds("BM_StdFunctionCall") / 2000;
  if (resume > 0 && call > 0)
    std::printf("task resume / std::function call = %.1f (%.1f ns vs %.2f ns per item)\n",
                resume / call, resume * 1e9, call * 1e9);
  double due = r.Seconds("BM_TaskResumeWithDueWaits") / 2000;
  if (due > 0 && resume > 0)
    std::printf("task resume with 1 in 100 seconds waits due / without = %.2f (%.1f ns)\n",
                due / resume, due * 1e9);
  double bare = r.Seconds("BM_BareCoroutineResume") / 2000;
  if (bare > 0 && call > 0)
    std::printf("bare coroutine resume / std::function call = %.1f (%.1f ns), the floor\n",
                bare / call, bare * 1e9);
  double asleep = r.Seconds("BM_Sleepers/2000"), awake = r.Seconds("BM_Sleepers/0");
  if (asleep > 0 && awake > 0)
    std::printf("frame with 2000 sleeping tasks / without = %.2f (%.0f ns vs %.0f ns)\n",
                asleep / awake, asleep * 1e9, awake * 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  return tvar::bench::RunWithSummary(argc, argv, PrintSummary);
}
