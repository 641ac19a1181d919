// The memory of frame tasks: pool blocks are reused and lie side by side, a task's state
// outlives neither its handles' checks nor the pool's accounting, and many tasks started
// and ended over many frames each run exactly their steps.
#include "engine/TaskPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace tvar {
namespace {

class Host : public Reflected<Host> {
 public:
  static void Describe(TypeTable<Host>& t) { t.Name("TaskPoolHost"); }
};

TEST(TaskPool, AFreedBlockIsTheNextOneOfItsSize) {
  const std::size_t live = TaskPool::LiveBlocks();
  void* a = TaskPool::Allocate(40);
  void* b = TaskPool::Allocate(48);  // the same 48-byte class
  void* other = TaskPool::Allocate(200);
  EXPECT_EQ(TaskPool::LiveBlocks(), live + 3);
  TaskPool::Free(a, 40);
  EXPECT_EQ(TaskPool::Allocate(33), a);  // still the 48-byte class
  void* again = TaskPool::Allocate(200);
  EXPECT_NE(again, other);
  TaskPool::Free(again, 200);
  TaskPool::Free(other, 200);
  TaskPool::Free(b, 48);
  TaskPool::Free(a, 33);
  EXPECT_EQ(TaskPool::LiveBlocks(), live);
}

TEST(TaskPool, BlocksOfOneSizeLieSideBySide) {
  // 64 blocks of 80 bytes from fresh chunks: each follows the one before, except where a
  // chunk ends.
  std::vector<char*> blocks;
  for (int i = 0; i < 64; ++i)
    blocks.push_back(static_cast<char*>(TaskPool::Allocate(80)));
  int adjacent = 0;
  for (size_t i = 1; i < blocks.size(); ++i)
    adjacent += blocks[i] == blocks[i - 1] + 80;
  EXPECT_GE(adjacent, 60);
  for (char* p : blocks)
    TaskPool::Free(p, 80);
}

TEST(TaskPool, LargeSizesGoToTheGlobalAllocator) {
  const std::size_t live = TaskPool::LiveBlocks();
  void* p = TaskPool::Allocate(TaskPool::kMaxBlock + 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TaskPool::LiveBlocks(), live);
  TaskPool::Free(p, TaskPool::kMaxBlock + 1);
}

FrameTask Frames(int n, int* steps) {
  for (int i = 0; i < n; ++i) {
    co_await NextFrame();
    ++*steps;
  }
}

TEST(TaskPool, AHandleOutlivesItsTasksStateAndIsNeverTakenForALaterTask) {
  Engine engine;
  auto* h = engine.CreateObject("H")->AddComponent<Host>();
  const std::size_t live = TaskPool::LiveBlocks();
  int steps = 0;
  TaskHandle first = h->StartTask(Frames(100, &steps));
  first.Stop();
  engine.Frame();  // the state is released after this frame
  EXPECT_FALSE(first.IsRunning());
  EXPECT_FALSE(first);
  EXPECT_EQ(engine.TaskCount(), 0u);
  // The released state's block stays with the handle, so a later task gets another one.
  TaskHandle second = h->StartTask(Frames(100, &steps));
  EXPECT_TRUE(second.IsRunning());
  EXPECT_FALSE(first.IsRunning());
  EXPECT_FALSE(first == second);
  first.Stop();  // no effect on the later task
  EXPECT_TRUE(second.IsRunning());
  second.Stop();
  engine.Frame();
  first = TaskHandle();
  second = TaskHandle();
  engine.Destroy(h->Owner());  // the owner's own list of its tasks goes with it
  engine.Frame();
  EXPECT_EQ(TaskPool::LiveBlocks(), live);  // frames and states all given back
}

// Waits `frames` times, by a mix of awaitables chosen by `kind`, counting each step.
FrameTask Mixed(int frames, int kind, int* steps) {
  for (int i = 0; i < frames; ++i) {
    switch ((kind + i) % 3) {
      case 0:
        co_await NextFrame();
        break;
      case 1:
        co_await WaitSeconds(1.0 / 60);
        break;
      default:
        co_await EndOfFrame();
        break;
    }
    ++*steps;
  }
}

TEST(TaskPool, ManyTasksStartedAndEndedOverManyFramesEachRunTheirSteps) {
  Engine engine;
  auto* h = engine.CreateObject("H")->AddComponent<Host>();
  const std::size_t live = TaskPool::LiveBlocks();
  constexpr int kWaves = 40, kPerWave = 60;
  std::vector<int> steps(kWaves * kPerWave, 0), want(kWaves * kPerWave, 0);
  std::vector<TaskHandle> handles;
  for (int wave = 0; wave < kWaves; ++wave) {
    for (int k = 0; k < kPerWave; ++k) {
      const int i = wave * kPerWave + k;
      want[i] = (i * 7) % 13;  // 0..12 steps; some end at their first co_await
      handles.push_back(h->StartTask(Mixed(want[i], i % 3, &steps[i])));
    }
    engine.Frame();
  }
  engine.RunFrames(30);
  EXPECT_EQ(steps, want);
  EXPECT_EQ(engine.TaskCount(), 0u);
  for (const TaskHandle& t : handles)
    EXPECT_FALSE(t.IsRunning());
  handles.clear();
  engine.Destroy(h->Owner());
  engine.Frame();
  EXPECT_EQ(TaskPool::LiveBlocks(), live);
}

TEST(TaskPool, DestroyingTheOwnerStopsEveryTaskItStartedAmongManyEnded) {
  // The owner's list of tasks is swept of ended ones only now and then; stopping still
  // reaches every task that runs.
  Engine engine;
  auto* h = engine.CreateObject("H")->AddComponent<Host>();
  int shortSteps = 0, longSteps = 0;
  std::vector<TaskHandle> running;
  for (int i = 0; i < 500; ++i) {
    h->StartTask(Frames(1, &shortSteps));
    if (i % 50 == 0) running.push_back(h->StartTask(Frames(1000, &longSteps)));
    if (i % 10 == 0) engine.Frame();
  }
  for (const TaskHandle& t : running)
    ASSERT_TRUE(t.IsRunning());
  engine.Destroy(h->Owner());
  const int stepsAtDestroy = longSteps;
  engine.RunFrames(3);
  EXPECT_EQ(longSteps, stepsAtDestroy);
  for (const TaskHandle& t : running)
    EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(engine.TaskCount(), 0u);
}

}  // namespace
}  // namespace tvar
