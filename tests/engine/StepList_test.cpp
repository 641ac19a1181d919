// The task step's list runs in place: a task that waits for the next frame again keeps its
// entry, tasks that leave it (another wait, their end, a stop) leave a gap that is packed now
// and then, and tasks filed meanwhile join it. Whatever the churn, every task resumes on the
// frame and in the phase its awaitable names, due tasks resume in start order, and a stopped
// task never resumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "engine/Engine.h"

namespace tvar {
namespace {

class Host : public Reflected<Host> {
 public:
  static void Describe(TypeTable<Host>& t) { t.Name("StepListHost"); }
};

// Stops the given tasks in its update of the given frame.
class Stopper : public Reflected<Stopper> {
 public:
  static void Describe(TypeTable<Stopper>& t) { t.Name("StepListStopper"); }
  std::uint64_t onFrame = 0;
  std::vector<TaskHandle> victims;

 protected:
  void OnUpdate() override {
    if (GetEngine()->FrameCount() != onFrame) return;
    for (TaskHandle& h : victims)
      h.Stop();
  }
};

enum Wait { kNext, kEnd, kSeconds1, kSeconds3 };

struct Resume {
  std::uint64_t frame;
  FramePhase phase;
  int id;
  bool operator==(const Resume& o) const {
    return std::tie(frame, phase, id) == std::tie(o.frame, o.phase, o.id);
  }
};

FrameTask Scripted(Engine* e, int id, std::vector<Wait> script, std::vector<Resume>* out,
                   std::map<int, std::vector<TaskHandle>>* stopsOnResume) {
  for (Wait w : script) {
    switch (w) {
      case kNext:
        co_await NextFrame();
        break;
      case kEnd:
        co_await EndOfFrame();
        break;
      case kSeconds1:
        co_await WaitSeconds(1.0 / 60);
        break;
      case kSeconds3:
        co_await WaitSeconds(3.0 / 60);
        break;
    }
    out->push_back({e->FrameCount(), e->Phase(), id});
    if (auto it = stopsOnResume->find(id); it != stopsOnResume->end()) {
      for (TaskHandle& h : it->second)
        h.Stop();
      stopsOnResume->erase(it);
    }
  }
}

// Where a wait begun in (frame, phase) resumes, by the awaitables' contract at a 1/60 s step.
std::pair<std::uint64_t, FramePhase> DueAfter(std::uint64_t frame, FramePhase phase, Wait w) {
  switch (w) {
    case kNext:
      return {frame + 1, FramePhase::Tasks};
    case kEnd:  // this frame's end, unless that has begun or the frame is over
      return {phase == FramePhase::EndOfFrame || phase == FramePhase::Idle ? frame + 1 : frame,
              FramePhase::EndOfFrame};
    case kSeconds1:
      return {frame + 1, FramePhase::Tasks};
    default:
      return {frame + 3, FramePhase::Tasks};
  }
}

TEST(StepList, ChurningTasksResumeWhenDueInStartOrderAndStoppedOnesNever) {
  Engine engine;
  auto* host = engine.CreateObject("H")->AddComponent<Host>();
  auto* stopper = engine.CreateObject("S")->AddComponent<Stopper>();
  constexpr int kTasks = 96;
  // Mostly next-frame loops of different lengths, so that the list both keeps and loses
  // entries every frame; some step out into the other waits and come back.
  std::vector<std::vector<Wait>> scripts(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    const int length = 2 + (i * 5) % 17;
    for (int k = 0; k < length; ++k) {
      Wait w = kNext;
      if (i % 4 == 1 && k % 3 == 2) w = kEnd;
      if (i % 6 == 3 && k % 4 == 1) w = kSeconds1;
      if (i % 9 == 4 && k == 2) w = kSeconds3;
      scripts[i].push_back(w);
    }
  }
  std::vector<Resume> got;
  std::map<int, std::vector<TaskHandle>> stopsOnResume;
  std::vector<TaskHandle> handles;
  // Started over the first frames, in Update-free gaps between frames.
  for (int i = 0; i < kTasks; ++i) {
    handles.push_back(host->StartTask(Scripted(&engine, i, scripts[i], &got, &stopsOnResume)));
    if (i % 24 == 23) engine.Frame();
  }
  const std::uint64_t startFrame[4] = {0, 1, 2, 3};  // task i started after frame i / 24
  // Frame 6's update stops tasks 10..19; task 40's first resume from frame 8 on stops 30
  // (earlier in start order) and 50 (later).
  stopper->onFrame = 6;
  for (int i = 10; i < 20; ++i)
    stopper->victims.push_back(handles[i]);
  engine.RunFrames(3);
  ASSERT_EQ(engine.FrameCount(), 7u);
  stopsOnResume[40] = {handles[30], handles[50]};
  engine.RunFrames(40);

  // The expected resumes, from the scripts and the stops.
  std::vector<Resume> want;
  Resume stop40{0, FramePhase::Idle, 40};
  for (int i = 0; i < kTasks; ++i) {
    std::uint64_t frame = startFrame[i / 24];
    FramePhase phase = FramePhase::Idle;
    for (Wait w : scripts[i]) {
      std::tie(frame, phase) = DueAfter(frame, phase, w);
      if (i >= 10 && i < 20 && frame >= 6) break;
      want.push_back({frame, phase, i});
      if (i == 40 && frame >= 8 && stop40.frame == 0) stop40 = want.back();
    }
  }
  ASSERT_NE(stop40.frame, 0u);
  // 30 and 50 resume up to task 40's resume that stops them, in the same step only if they
  // come earlier in start order.
  auto stoppedBy40 = [&](const Resume& r) {
    return (r.id == 30 || r.id == 50) &&
           std::tie(r.frame, r.phase, r.id) > std::tie(stop40.frame, stop40.phase, stop40.id);
  };
  EXPECT_TRUE(std::any_of(want.begin(), want.end(), stoppedBy40));
  std::erase_if(want, stoppedBy40);
  // Due tasks resume in start order: sort the expectation by frame, phase, then id.
  auto order = [](const Resume& a, const Resume& b) {
    return std::tie(a.frame, a.phase, a.id) < std::tie(b.frame, b.phase, b.id);
  };
  std::stable_sort(want.begin(), want.end(), order);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), order));
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  for (const TaskHandle& h : handles)
    EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(engine.TaskCount(), 0u);
}

TEST(StepList, AStopAfterTheListWasPackedHitsTheRightTask) {
  // 64 loopers; 48 of them end at once, so the list is packed; then two of the rest are
  // stopped by their handles, and the others run on.
  Engine engine;
  auto* host = engine.CreateObject("H")->AddComponent<Host>();
  std::vector<int> steps(64, 0);
  auto loop = [](int frames, int* n) -> FrameTask {
    for (int i = 0; i < frames; ++i) {
      co_await NextFrame();
      ++*n;
    }
  };
  std::vector<TaskHandle> handles;
  for (int i = 0; i < 64; ++i)
    handles.push_back(host->StartTask(loop(i % 4 == 0 ? 1000 : 3, &steps[i])));
  engine.RunFrames(5);
  handles[4].Stop();
  handles[40].Stop();
  engine.RunFrames(5);
  for (int i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    if (i == 4 || i == 40)
      EXPECT_EQ(steps[i], 5);
    else if (i % 4 == 0)
      EXPECT_EQ(steps[i], 10);
    else
      EXPECT_EQ(steps[i], 3);
  }
  EXPECT_EQ(engine.TaskCount(), 14u);
}

TEST(StepList, TasksStartedInTheStepAndAtItsEndJoinTheNextFrameInStartOrder) {
  // A looper started first starts a new looper from inside the step in frame 2; an
  // end-of-frame task started before both files for the next frame after the step. From
  // frame 3 on every frame's step resumes all three in start order.
  Engine engine;
  auto* host = engine.CreateObject("H")->AddComponent<Host>();
  std::vector<std::pair<std::uint64_t, int>> got;
  auto loop = [](Engine* e, int id, auto* out) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      out->push_back({e->FrameCount(), id});
    }
  };
  auto eof = [](Engine* e, auto* out) -> FrameTask {
    for (;;) {
      co_await EndOfFrame();
      co_await NextFrame();
      out->push_back({e->FrameCount(), 1});
    }
  };
  auto starter = [](Engine* e, Host* h, auto* out, auto loopFn) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      out->push_back({e->FrameCount(), 0});
      if (e->FrameCount() == 2) h->StartTask(loopFn(e, 2, out));
    }
  };
  host->StartTask(starter(&engine, host, &got, loop));
  host->StartTask(eof(&engine, &got));
  engine.RunFrames(5);
  std::vector<std::pair<std::uint64_t, int>> want = {{1, 0}, {2, 0}, {2, 1}, {3, 0},
                                                     {3, 1}, {3, 2}, {4, 0}, {4, 1},
                                                     {4, 2}, {5, 0}, {5, 1}, {5, 2}};
  EXPECT_EQ(got, want);
}

TEST(StepList, ATaskStartedInTheStepCanBeStoppedBeforeItsNextTurn) {
  // The task started from inside frame 2's step joins the step's list after the step; frame
  // 3's update stops it there.
  Engine engine;
  auto* host = engine.CreateObject("H")->AddComponent<Host>();
  auto* stopper = engine.CreateObject("S")->AddComponent<Stopper>();
  std::vector<std::pair<std::uint64_t, int>> got;
  auto loop = [](Engine* e, int id, auto* out) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      out->push_back({e->FrameCount(), id});
    }
  };
  auto starter = [](Engine* e, Host* h, auto* out, auto loopFn, Stopper* s) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      out->push_back({e->FrameCount(), 0});
      if (e->FrameCount() == 2) s->victims.push_back(h->StartTask(loopFn(e, 1, out)));
    }
  };
  stopper->onFrame = 3;
  host->StartTask(starter(&engine, host, &got, loop, stopper));
  host->StartTask(loop(&engine, 2, &got));
  engine.RunFrames(4);
  std::vector<std::pair<std::uint64_t, int>> want = {{1, 0}, {1, 2}, {2, 0}, {2, 2},
                                                     {3, 0}, {3, 2}, {4, 0}, {4, 2}};
  EXPECT_EQ(got, want);
  ASSERT_EQ(stopper->victims.size(), 1u);
  EXPECT_FALSE(stopper->victims[0].IsRunning());
  EXPECT_EQ(engine.TaskCount(), 2u);
}

TEST(StepList, AWaiterReleasedInTheStepKeepsItsStartOrderInLaterFrames) {
  // Started in the order a, target, waiter, b: the target ends in frame 2's step, which
  // releases the waiter into the same step; from then on it loops with a and b, and every
  // step resumes a, waiter, b.
  Engine engine;
  auto* host = engine.CreateObject("H")->AddComponent<Host>();
  std::vector<std::pair<std::uint64_t, char>> got;
  auto loop = [](Engine* e, char id, auto* out) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      out->push_back({e->FrameCount(), id});
    }
  };
  auto target = [](int frames) -> FrameTask {
    for (int i = 0; i < frames; ++i)
      co_await NextFrame();
  };
  auto waiter = [](Engine* e, TaskHandle t, auto* out) -> FrameTask {
    co_await WaitTask(t);
    for (;;) {
      out->push_back({e->FrameCount(), 'w'});
      co_await NextFrame();
    }
  };
  host->StartTask(loop(&engine, 'a', &got));
  TaskHandle t = host->StartTask(target(2));
  host->StartTask(waiter(&engine, t, &got));
  host->StartTask(loop(&engine, 'b', &got));
  engine.RunFrames(4);
  std::vector<std::pair<std::uint64_t, char>> want = {{1, 'a'}, {1, 'b'}, {2, 'a'}, {2, 'w'},
                                                      {2, 'b'}, {3, 'a'}, {3, 'w'}, {3, 'b'},
                                                      {4, 'a'}, {4, 'w'}, {4, 'b'}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace tvar
