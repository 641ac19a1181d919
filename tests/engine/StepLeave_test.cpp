// A task the step runs in place from its next-frame list keeps its entry there without any
// bookkeeping around its resume; every other way out of the list (another wait, its end, a
// stop, its owner hidden) must clear the entry itself, at once. Each case below takes the
// subject out of the list in the middle of frame 2's step, and the journal of five frames
// shows that it resumes only when its awaitable says, never from a stale entry, and that the
// tasks around it (and the one waiting for its end) keep their turns in start order.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace tvar {
namespace {

class Host : public Reflected<Host> {
 public:
  static void Describe(TypeTable<Host>& t) { t.Name("StepLeaveHost"); }
};

enum class Exit {
  Seconds,       // WaitSeconds(2/60): due in frame 4
  EndOfFrame,    // this frame's end, then the next frames' steps again
  WaitRunning,   // WaitTask on a task that ends in frame 3's step (later in start order)
  WaitEnded,     // WaitTask on a task that has ended: no suspension, stays in place
  End,           // co_return
  Throw,         // an exception ends it
  StopSelfNext,  // stops itself, runs on to its next co_await, ends there
  StopSelfSeconds,
  StopSelfEndOfFrame,
  StopSelfWaitTask,
  HideOwnObject,           // hides its own object (stopping itself and the object's other task)
  HiddenByEarlier,         // an earlier task of the step hides the subject's object before its turn
  StopDueSleeper,          // stops a seconds wait that came due in this very step, before its turn
  EndAndLaterStopsWaiter,  // ends; a later task stops the waiter it released before its turn
  StopSelfThenNextTask,    // stops itself, then the task after it in the list (b)
};

// The actors, in start order: a, x (the subject, on its own object with y), b, t (the
// target x may wait for), y, w (waits for x's end), c, z (a seconds wait due in frame 3, or in
// frame 2 where x stops it), e (ends at once). With nothing else due in frame 2, x leaves the
// list in the step's bare run of resumes; c, after w, shows that w, released by x's end, runs
// in that same step.
struct World {
  Engine* engine = nullptr;
  Exit exit = Exit::End;
  std::string journal;
  SceneObject* xObject = nullptr;
  TaskHandle x, b, t, w, z, e;
  bool xFrameGone = false;

  void Note(const std::string& what) {
    journal += (journal.empty() ? "" : " ") + std::to_string(engine->FrameCount()) + what;
  }
  bool Now(std::uint64_t frame) const { return engine->FrameCount() == frame; }
};

struct Guard {
  bool* gone;
  ~Guard() { *gone = true; }
};

FrameTask Looper(World* wd, char id) {
  for (;;) {
    co_await NextFrame();
    wd->Note(std::string(1, id));
    if (id == 'a' && wd->Now(2) && wd->exit == Exit::HiddenByEarlier) wd->xObject->SetActive(false);
    if (id == 'b' && wd->Now(2) && wd->exit == Exit::EndAndLaterStopsWaiter) wd->w.Stop();
  }
}

FrameTask Subject(World* wd) {
  Guard g{&wd->xFrameGone};
  for (;;) {
    co_await NextFrame();
    wd->Note("x");
    if (!wd->Now(2)) continue;
    switch (wd->exit) {
      case Exit::Seconds:
        co_await WaitSeconds(2.0 / 60);
        break;
      case Exit::EndOfFrame:
        co_await EndOfFrame();
        wd->Note("x@end");
        continue;
      case Exit::WaitRunning:
        co_await WaitTask(wd->t);
        break;
      case Exit::WaitEnded:
        co_await WaitTask(wd->e);
        break;
      case Exit::End:
      case Exit::EndAndLaterStopsWaiter:
        co_return;
      case Exit::Throw:
        throw std::runtime_error("subject failed");
      case Exit::StopSelfNext:
      case Exit::StopSelfSeconds:
      case Exit::StopSelfEndOfFrame:
      case Exit::StopSelfWaitTask:
      case Exit::StopSelfThenNextTask:
      case Exit::HideOwnObject:
        if (wd->exit == Exit::HideOwnObject)
          wd->xObject->SetActive(false);
        else
          wd->x.Stop();
        if (wd->exit == Exit::StopSelfThenNextTask) wd->b.Stop();
        wd->Note("x+");  // still runs: a task cannot be cut mid-step
        if (wd->exit == Exit::StopSelfSeconds) co_await WaitSeconds(0);
        if (wd->exit == Exit::StopSelfEndOfFrame) co_await EndOfFrame();
        if (wd->exit == Exit::StopSelfWaitTask) co_await WaitTask(wd->t);
        co_await NextFrame();
        wd->Note("x-after-stop");
        break;
      case Exit::StopDueSleeper:
        wd->z.Stop();
        break;
      case Exit::HiddenByEarlier:
        break;
    }
    wd->Note("x+");
  }
}

FrameTask Target() {
  for (int i = 0; i < 3; ++i)
    co_await NextFrame();
}

FrameTask WaitsForX(World* wd) {
  co_await WaitTask(wd->x);
  wd->Note("w");
}

FrameTask Sleeper(World* wd, int frames) {
  co_await WaitSeconds(frames / 60.0);
  for (;;) {
    wd->Note("z");
    co_await NextFrame();
  }
}

FrameTask EndsAtOnce() {
  co_return;
}

struct Case {
  const char* name;
  Exit exit;
  const char* want;  // frames 2 to 5; every case begins "1a 1x 1b 1y 1c"
  bool xEnds;
};

TEST(StepLeave, ATaskLeavingTheStepsListInItsRunResumesOnlyWhenItsWaitSays) {
  const Case cases[] = {
      {"seconds", Exit::Seconds,
       "2a 2x 2b 2y 2c 3a 3b 3y 3c 3z 4a 4x+ 4b 4y 4c 4z 5a 5x 5b 5y 5c 5z", false},
      {"end of frame", Exit::EndOfFrame,
       "2a 2x 2b 2y 2c 2x@end 3a 3x 3b 3y 3c 3z 4a 4x 4b 4y 4c 4z 5a 5x 5b 5y 5c 5z", false},
      {"wait on a running task", Exit::WaitRunning,
       "2a 2x 2b 2y 2c 3a 3b 3y 3c 3z 4a 4x+ 4b 4y 4c 4z 5a 5x 5b 5y 5c 5z", false},
      {"wait on an ended task", Exit::WaitEnded,
       "2a 2x 2x+ 2b 2y 2c 3a 3x 3b 3y 3c 3z 4a 4x 4b 4y 4c 4z 5a 5x 5b 5y 5c 5z", false},
      {"end", Exit::End, "2a 2x 2b 2y 2w 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z", true},
      {"exception", Exit::Throw, "2a 2x 2b 2y 2w 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z",
       true},
      {"stopped itself, then next frame", Exit::StopSelfNext,
       "2a 2x 2x+ 2b 2y 2w 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z", true},
      {"stopped itself, then seconds", Exit::StopSelfSeconds,
       "2a 2x 2x+ 2b 2y 2w 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z", true},
      {"stopped itself, then end of frame", Exit::StopSelfEndOfFrame,
       "2a 2x 2x+ 2b 2y 2w 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z", true},
      {"stopped itself, then a task wait", Exit::StopSelfWaitTask,
       "2a 2x 2x+ 2b 2y 2w 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z", true},
      {"hid its own object", Exit::HideOwnObject,
       "2a 2x 2x+ 2b 2w 2c 3a 3b 3c 3z 4a 4b 4c 4z 5a 5b 5c 5z", true},
      {"object hidden by an earlier task", Exit::HiddenByEarlier,
       "2a 2b 2w 2c 3a 3b 3c 3z 4a 4b 4c 4z 5a 5b 5c 5z", true},
      {"stopped a seconds wait due in the step", Exit::StopDueSleeper,
       "2a 2x 2x+ 2b 2y 2c 3a 3x 3b 3y 3c 4a 4x 4b 4y 4c 5a 5x 5b 5y 5c", false},
      {"ended; a later task stopped its released waiter", Exit::EndAndLaterStopsWaiter,
       "2a 2x 2b 2y 2c 3a 3b 3y 3c 3z 4a 4b 4y 4c 4z 5a 5b 5y 5c 5z", true},
      {"stopped itself, then the next task", Exit::StopSelfThenNextTask,
       "2a 2x 2x+ 2y 2w 2c 3a 3y 3c 3z 4a 4y 4c 4z 5a 5y 5c 5z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::SetEchoToStderr(false);  // the exception case logs
    Engine engine;                // 1/60 s a frame
    World wd;
    wd.engine = &engine;
    wd.exit = c.exit;
    auto* host = engine.CreateObject("H")->AddComponent<Host>();
    wd.xObject = engine.CreateObject("X");
    auto* xHost = wd.xObject->AddComponent<Host>();
    host->StartTask(Looper(&wd, 'a'));
    wd.x = xHost->StartTask(Subject(&wd));
    wd.b = host->StartTask(Looper(&wd, 'b'));
    wd.t = host->StartTask(Target());
    xHost->StartTask(Looper(&wd, 'y'));
    wd.w = host->StartTask(WaitsForX(&wd));
    host->StartTask(Looper(&wd, 'c'));
    wd.z = host->StartTask(Sleeper(&wd, c.exit == Exit::StopDueSleeper ? 2 : 3));
    wd.e = host->StartTask(EndsAtOnce());
    engine.Frame();
    ASSERT_EQ(wd.journal, "1a 1x 1b 1y 1c");
    wd.journal.clear();
    engine.Frame();
    // A task that ended, or was stopped, is gone by the end of the step that ended it.
    EXPECT_EQ(wd.xFrameGone, c.xEnds);
    EXPECT_EQ(wd.x.IsRunning(), !c.xEnds);
    engine.RunFrames(3);
    Log::SetEchoToStderr(true);
    EXPECT_EQ(wd.journal, c.want);
    EXPECT_FALSE(wd.t.IsRunning());
    EXPECT_EQ(wd.z.IsRunning(), c.exit != Exit::StopDueSleeper);
  }
}

// A task resumed outside the step's list (its first step, a seconds wait come due, a
// released waiter, the end-of-frame step) is filed for the next frame before it runs. Stopped
// while it runs (here by hiding its object), it must still end at its next suspension,
// whichever awaitable that is: no code after it, the frame released, its waiter released.
enum class Entry { FirstStep, SecondsDue, Released, EndOfFrame };
enum class Then { NextFrame, Seconds, EndOfFrame, WaitTask };

FrameTask HidesItself(Entry entry, Then then, SceneObject* self, TaskHandle* ends, TaskHandle* runs,
                      bool* gone, std::string* notes) {
  Guard g{gone};
  switch (entry) {
    case Entry::FirstStep:
      break;
    case Entry::SecondsDue:
      co_await WaitSeconds(1.0 / 60);
      break;
    case Entry::Released:
      co_await WaitTask(*ends);
      break;
    case Entry::EndOfFrame:
      co_await EndOfFrame();
      break;
  }
  self->SetActive(false);
  *notes += "stopped";
  switch (then) {
    case Then::NextFrame:
      co_await NextFrame();
      break;
    case Then::Seconds:
      co_await WaitSeconds(0);
      break;
    case Then::EndOfFrame:
      co_await EndOfFrame();
      break;
    case Then::WaitTask:
      co_await WaitTask(*runs);
      break;
  }
  *notes += " ran on";
}

FrameTask Counts(int* n) {
  for (;;) {
    co_await NextFrame();
    ++*n;
  }
}

FrameTask NotesEnd(TaskHandle* t, std::string* notes) {
  co_await WaitTask(*t);
  *notes += " waiter";
}

TEST(StepLeave, ATaskStoppedInARunOutsideTheStepsListEndsAtItsNextSuspension) {
  for (Entry entry : {Entry::FirstStep, Entry::SecondsDue, Entry::Released, Entry::EndOfFrame})
    for (Then then : {Then::NextFrame, Then::Seconds, Then::EndOfFrame, Then::WaitTask}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(entry)) + " then " +
                   std::to_string(static_cast<int>(then)));
      Engine engine;
      auto* host = engine.CreateObject("H")->AddComponent<Host>();
      SceneObject* object = engine.CreateObject("S");
      auto* subjectHost = object->AddComponent<Host>();
      int loops = 0;
      bool gone = false;
      std::string notes;
      host->StartTask(Counts(&loops));
      TaskHandle ends = host->StartTask(Target());  // ends in frame 3's step
      TaskHandle runs = host->StartTask(Counts(&loops));
      TaskHandle subject;
      subject =
          subjectHost->StartTask(HidesItself(entry, then, object, &ends, &runs, &gone, &notes));
      host->StartTask(NotesEnd(&subject, &notes));
      engine.RunFrames(5);
      EXPECT_EQ(notes, "stopped waiter");
      EXPECT_TRUE(gone);
      EXPECT_FALSE(subject.IsRunning());
      EXPECT_EQ(loops, 10);  // both loopers, every frame
      EXPECT_EQ(engine.TaskCount(), 2u);
    }
}

// Seconds waits that come due are merged into the step's run of its list in start order, and
// the list has gaps where tasks were stopped. Wherever the gaps lie around the place the due
// task belongs, every step resumes its tasks in start order.
FrameTask Records(int id, Engine* e, std::vector<std::pair<std::uint64_t, int>>* out) {
  for (;;) {
    co_await NextFrame();
    out->push_back({e->FrameCount(), id});
  }
}

FrameTask WakesEveryOtherFrame(int id, Engine* e, std::vector<std::pair<std::uint64_t, int>>* out) {
  co_await WaitSeconds(3.0 / 60);
  for (;;) {
    out->push_back({e->FrameCount(), id});
    co_await WaitSeconds(2.0 / 60);
  }
}

class StopsInUpdate : public Reflected<StopsInUpdate> {
 public:
  static void Describe(TypeTable<StopsInUpdate>& t) { t.Name("StepLeaveStopsInUpdate"); }
  std::vector<TaskHandle> victims;

 protected:
  void OnUpdate() override {
    if (GetEngine()->FrameCount() != 2) return;
    for (TaskHandle& h : victims)
      h.Stop();
  }
};

TEST(StepLeave, DueTasksMergeInStartOrderWhereverTheListsGapsLie) {
  struct Gaps {
    const char* name;
    int dueAt;              // the due task's place among the 40 loopers
    int gapFrom, gapUntil;  // loopers stopped in frame 2's update (too few to pack the list)
  } const cases[] = {
      {"no gaps", 20, 0, 0},
      {"gaps just before it", 30, 25, 30},
      {"gaps some way before it", 30, 20, 25},
      {"gaps just after it", 10, 10, 15},
      {"gaps on both sides", 20, 16, 24},
      {"first, gaps at the front", 0, 0, 6},
      {"last, gaps at the end", 40, 34, 40},
  };
  for (const Gaps& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    auto* host = engine.CreateObject("H")->AddComponent<Host>();
    auto* stopper = engine.CreateObject("S")->AddComponent<StopsInUpdate>();
    std::vector<std::pair<std::uint64_t, int>> got;
    // Ids in start order: loopers 0..39 with the due task (id 100) at its place.
    std::vector<int> order;
    for (int i = 0; i <= 40; ++i) {
      if (i == c.dueAt) {
        host->StartTask(WakesEveryOtherFrame(100, &engine, &got));
        order.push_back(100);
      }
      if (i == 40) break;
      TaskHandle h = host->StartTask(Records(i, &engine, &got));
      if (i >= c.gapFrom && i < c.gapUntil) stopper->victims.push_back(h);
      order.push_back(i);
    }
    engine.RunFrames(8);
    std::vector<std::pair<std::uint64_t, int>> want;
    for (std::uint64_t f = 1; f <= 8; ++f)
      for (int id : order) {
        if (id == 100 && (f < 3 || f % 2 == 0)) continue;  // due in frames 3, 5, 7
        if (id != 100 && f >= 2 && id >= c.gapFrom && id < c.gapUntil) continue;  // stopped
        want.push_back({f, id});
      }
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace tvar
