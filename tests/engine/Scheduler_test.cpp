// The frame-task scheduler's lists: due tasks resume in start order whatever they waited for,
// and a task stopped while filed in a list is gone from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"

namespace tvar {
namespace {

class Host : public Reflected<Host> {
 public:
  static void Describe(TypeTable<Host>& t) { t.Name("SchedulerHost"); }
};

using Journal = std::vector<std::string>;

FrameTask Mark(Journal* j, std::string name, int kind) {
  switch (kind) {
    case 0:
      co_await NextFrame();
      break;
    case 1:
      co_await WaitSeconds(0);
      break;
    default:
      co_await WaitSeconds(1.0 / 60);
      break;
  }
  j->push_back(name);
}

TEST(Scheduler, DueTasksResumeInStartOrderWhateverTheyWaitFor) {
  // Started in the order a..f with mixed waits, all due in frame 1.
  Engine engine;
  auto* h = engine.CreateObject("H")->AddComponent<Host>();
  Journal j;
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  const int kinds[] = {2, 0, 1, 0, 2, 1};
  for (int i = 0; i < 6; ++i)
    h->StartTask(Mark(&j, names[i], kinds[i]));
  engine.Frame();
  EXPECT_EQ(j, (Journal{"a", "b", "c", "d", "e", "f"}));
}

TEST(Scheduler, ATaskStartedInUpdateStillResumesAfterEarlierTasks) {
  // The later task suspends first (in Update, before the task step); start order still holds.
  class Starter : public Reflected<Starter> {
   public:
    static void Describe(TypeTable<Starter>& t) { t.Name("SchedulerStarter"); }
    Journal* j = nullptr;
    bool started = false;

   protected:
    void OnUpdate() override {
      if (started) return;
      started = true;
      StartTask(Mark(j, "late", 0));
    }
  };
  Engine engine;
  auto* h = engine.CreateObject("H")->AddComponent<Host>();
  Journal j;
  auto loop = [](Journal* out) -> FrameTask {
    for (int i = 0; i < 3; ++i) {
      co_await NextFrame();
      out->push_back("loop" + std::to_string(i));
    }
  };
  h->StartTask(loop(&j));
  auto* s = engine.CreateObject("S")->AddComponent<Starter>();
  s->j = &j;
  engine.RunFrames(3);
  EXPECT_EQ(j, (Journal{"loop0", "loop1", "late", "loop2"}));
}

TEST(Scheduler, StoppedWhileWaitingLeavesNoTrace) {
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE(kind);
    Engine engine(std::make_unique<FixedClock>(0.1));
    auto* h = engine.CreateObject("H")->AddComponent<Host>();
    Journal j;
    std::vector<TaskHandle> handles;
    for (int i = 0; i < 5; ++i) {
      auto co = [](Journal* out, int k, int n) -> FrameTask {
        for (;;) {
          if (k == 0)
            co_await NextFrame();
          else if (k == 1)
            co_await WaitSeconds(0.25 * (n + 1));
          else
            co_await EndOfFrame();
          out->push_back(std::to_string(n));
        }
      };
      handles.push_back(h->StartTask(co(&j, kind, i)));
    }
    handles[0].Stop();
    handles[2].Stop();
    handles[4].Stop();
    engine.RunFrames(30);
    EXPECT_EQ(engine.TaskCount(), 2u);  // released after the frame
    for (const std::string& n : j)
      EXPECT_TRUE(n == "1" || n == "3") << n;
    EXPECT_FALSE(j.empty());
    handles[1].Stop();
    handles[3].Stop();
    j.clear();
    engine.RunFrames(10);
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(engine.TaskCount(), 0u);
  }
}

TEST(Scheduler, AWaiterLaterInStartOrderResumesInTheSameStep) {
  // When a task ends in the task step, a waiter that comes later in start order resumes in
  // the same step; one that comes earlier has had its turn and resumes in the next step.
  Engine engine;
  auto* h = engine.CreateObject("H")->AddComponent<Host>();
  std::uint64_t endedOn = 0, earlyOn = 0, lateOn = 0;
  TaskHandle target;
  auto early = [](TaskHandle* t, Engine* e, std::uint64_t* on) -> FrameTask {
    co_await NextFrame();  // the target exists from here on
    co_await WaitTask(*t);
    *on = e->FrameCount();
  };
  auto body = [](Engine* e, std::uint64_t* on) -> FrameTask {
    co_await NextFrame();
    co_await NextFrame();
    *on = e->FrameCount();
  };
  auto late = [](TaskHandle* t, Engine* e, std::uint64_t* on) -> FrameTask {
    co_await WaitTask(*t);
    *on = e->FrameCount();
  };
  h->StartTask(early(&target, &engine, &earlyOn));  // before the target in start order
  target = h->StartTask(body(&engine, &endedOn));
  h->StartTask(late(&target, &engine, &lateOn));  // after it
  engine.RunFrames(4);
  EXPECT_EQ(endedOn, 2u);
  EXPECT_EQ(lateOn, 2u);   // later in the same step
  EXPECT_EQ(earlyOn, 3u);  // its turn in frame 2 had passed: the next step
}

}  // namespace
}  // namespace tvar
