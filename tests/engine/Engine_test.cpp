/*
 * Drives a real Engine frame by frame and checks what runs, in which order and in which frame:
 * lifecycle calls, frame tasks, scene changes, broadcasts, lookups, copies and transforms. Probe
 * journals its callbacks into a vector that several probes can share, Runner hosts coroutines
 * written inside the tests, and LogCapture keeps log messages for inspection. Tasks report through
 * pointers to test locals, and most tests compare those with FrameCount or with a list of expected
 * entries. Within a frame the order is events, tasks, render, end-of-frame waiters, and last a
 * requested scene change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace tvar {
namespace {

// Records what happens to it, in order, into a shared journal.
class Probe : public Reflected<Probe> {
 public:
  // Ping and Add become callable by name through Broadcast here. The journal and sum are not
  // registered.
  static void Describe(TypeTable<Probe>& t) {
    t.Name("Probe").Field("tag", &Probe::tag).Op("Ping", &Probe::Ping).Op("Add", &Probe::Add);
  }
  std::string tag = "p";
  // Borrowed, not owned. While it is null, Note drops the entry, so calls made before a test sets
  // it leave no record.
  std::vector<std::string>* journal = nullptr;
  int sum = 0;

  void Ping() { Note("Ping"); }
  void Add(int a, int b) { sum += a + b; }

  void Note(const std::string& what) {
    if (journal) journal->push_back(tag + "." + what);
  }

 protected:
  void OnCreate() override { Note("OnCreate"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnStart() override { Note("OnStart"); }
  void OnUpdate() override { Note("OnUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
};

// A behaviour whose tasks the tests write inline.
class Runner : public Reflected<Runner> {
 public:
  static void Describe(TypeTable<Runner>& t) { t.Name("Runner"); }
};

struct LogCapture {
  std::vector<std::pair<LogKind, std::string>> lines;
  // The callback captures this, so a capture must stay where it was built. The lines vector is
  // declared first and therefore destroyed last, which keeps it valid for as long as the callback
  // exists.
  ScopedLogCallback cb{[this](std::string_view m, std::string_view, LogKind k) {
    lines.emplace_back(k, std::string(m));
  }};
  // Errors that a test provokes on purpose stay out of its output while the capture lives.
  LogCapture() { Log::SetEchoToStderr(false); }
  ~LogCapture() { Log::SetEchoToStderr(true); }
  // Matches on part of the message, so tests depend only on the words they name.
  bool Has(LogKind k, const std::string& part) const {
    for (auto& [kind, m] : lines)
      if (kind == k && m.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST(FrameTask, WaitingNFramesResumesOnExactlyFrameN) {
  for (int n : {1, 2, 5, 30}) {
    SCOPED_TRACE(n);
    Engine engine;
    auto* r = engine.CreateObject("R")->AddComponent<Runner>();
    std::uint64_t resumedOn = 0;
    // State is passed as parameters because a coroutine copies those into its own frame. Captures
    // would stay in the lambda object and dangle if that object died before a resume.
    auto co = [](Engine* e, int frames, std::uint64_t* out) -> FrameTask {
      for (int i = 0; i < frames; ++i) co_await NextFrame();
      *out = e->FrameCount();
    };
    r->StartTask(co(&engine, n, &resumedOn));
    // One frame short of the target: with n = 5, four frames must leave resumedOn at 0. With n = 1
    // no frame runs here.
    engine.RunFrames(n - 1);
    EXPECT_EQ(resumedOn, 0u) << "resumed early";
    engine.Frame();
    EXPECT_EQ(resumedOn, static_cast<std::uint64_t>(n));
  }
}

TEST(FrameTask, WaitSecondsResumesOnFirstFramePastTheDelay) {
  // The expected frame is the first whose elapsed time reaches the delay. At 0.7 s per frame, 2.0
  // s falls between frame 2 (1.4 s) and frame 3 (2.1 s); at 0.5 s it is met exactly on frame 4.
  // Twenty steps of 0.1 must not slip to frame 21 through rounding, and a delay of 0 still waits
  // for the next frame.
  struct Case {
    double delay, step;
    std::uint64_t frame;
  } cases[] = {{2.0, 0.7, 3}, {2.0, 0.5, 4}, {2.0, 0.1, 20}, {1.0, 1.0 / 60, 60}, {0.0, 0.25, 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay) + " s at " + std::to_string(c.step));
    Engine engine(std::make_unique<FixedClock>(c.step));
    auto* r = engine.CreateObject("R")->AddComponent<Runner>();
    std::uint64_t resumedOn = 0;
    auto co = [](Engine* e, double s, std::uint64_t* out) -> FrameTask {
      co_await WaitSeconds(s);
      *out = e->FrameCount();
    };
    r->StartTask(co(&engine, c.delay, &resumedOn));
    // Zero can stand for "not resumed yet" because the first frame counts as 1. The limit ends the
    // loop if the task never resumes.
    engine.RunUntil([&] { return resumedOn != 0; }, 1000);
    EXPECT_EQ(resumedOn, c.frame);
  }
}

TEST(FrameTask, FirstStepRunsInsideStartCall) {
  Engine engine;
  auto* r = engine.CreateObject("R")->AddComponent<Runner>();
  int steps = 0;
  auto co = [](int* s) -> FrameTask {
    ++*s;
    co_await NextFrame();
    ++*s;
  };
  TaskHandle h = r->StartTask(co(&steps));
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(h.IsRunning());
  engine.Frame();
  EXPECT_EQ(steps, 2);
  // Running off the end of the body is enough to end the task, and the handle reports it without
  // any call to Stop.
  EXPECT_FALSE(h.IsRunning());
}

TEST(FrameTask, StopsWhenOwnerOrAncestorIsHiddenOrDestroyed) {
  enum class Cut { HideOwner, HideParent, HideGrandparent, DestroyOwner, DestroyParent, StopHandle };
  for (Cut cut : {Cut::HideOwner, Cut::HideParent, Cut::HideGrandparent, Cut::DestroyOwner,
                  Cut::DestroyParent, Cut::StopHandle}) {
    SCOPED_TRACE(static_cast<int>(cut));
    Engine engine;
    auto* grand = engine.CreateObject("G");
    auto* parent = engine.CreateObject("P", grand);
    auto* owner = engine.CreateObject("O", parent);
    auto* r = owner->AddComponent<Runner>();
    int after = 0;
    bool destroyedLocal = false;
    // Lives as a local of the coroutine, so its destructor runs only when the suspended frame is
    // destroyed. That tells a released task from one that is merely no longer scheduled.
    struct Guard {
      bool* flag;
      ~Guard() { *flag = true; }
    };
    auto co = [](int* a, bool* d) -> FrameTask {
      Guard g{d};
      co_await NextFrame();
      ++*a;
    };
    TaskHandle h = r->StartTask(co(&after, &destroyedLocal));
    // The task is suspended at its NextFrame when the cut comes, and no frame runs before the
    // checks, so stopping and releasing must both happen inside the call itself.
    switch (cut) {
      case Cut::HideOwner: owner->SetActive(false); break;
      case Cut::HideParent: parent->SetActive(false); break;
      case Cut::HideGrandparent: grand->SetActive(false); break;
      case Cut::DestroyOwner: engine.Destroy(owner); break;
      case Cut::DestroyParent: engine.Destroy(parent); break;
      case Cut::StopHandle: h.Stop(); break;
    }
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(destroyedLocal) << "the coroutine frame was not released";
    // Showing again does not bring the task back.
    if (cut == Cut::HideParent) parent->SetActive(true);
    engine.RunFrames(3);
    EXPECT_EQ(after, 0) << "ran code after being stopped";
  }
}

TEST(FrameTask, HiddenAndShownInTheSameFrameStillStops) {
  Engine engine;
  auto* o = engine.CreateObject("O");
  auto* r = o->AddComponent<Runner>();
  int after = 0;
  auto co = [](int* a) -> FrameTask {
    co_await NextFrame();
    ++*a;
  };
  r->StartTask(co(&after));
  // No frame runs between these two calls. An engine that looked at visibility only in its task
  // step would find the object shown and resume the task.
  o->SetActive(false);
  o->SetActive(true);
  engine.RunFrames(2);
  EXPECT_EQ(after, 0);
}

TEST(FrameTask, StoppingItselfEndsAtTheNextSuspension) {
  Engine engine;
  auto* r = engine.CreateObject("O")->AddComponent<Runner>();
  std::vector<int> marks;
  TaskHandle self;
  auto co = [](TaskHandle* me, std::vector<int>* m) -> FrameTask {
    co_await NextFrame();
    me->Stop();
    m->push_back(1);  // still runs: a task cannot be cut mid-step
    co_await NextFrame();
    m->push_back(2);
  };
  // The handle is assigned only once StartTask returns. The task suspends before it reads the
  // handle through its pointer, so by the first resume it sees its own valid handle.
  self = r->StartTask(co(&self, &marks));
  engine.RunFrames(3);
  EXPECT_EQ(marks, std::vector<int>{1});
  EXPECT_FALSE(self.IsRunning());
}

TEST(FrameTask, StartingOnHiddenBehaviourIsRefused) {
  LogCapture log;
  Engine engine;
  auto* o = engine.CreateObject("O");
  auto* r = o->AddComponent<Runner>();
  o->SetActive(false);
  bool ran = false;
  auto co = [](bool* b) -> FrameTask {
    *b = true;
    co_return;
  };
  // On a shown owner this call would run the body at once and set the flag, so a false flag shows
  // that the body was never entered.
  TaskHandle h = r->StartTask(co(&ran));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(log.Has(LogKind::Error, "could not be started"));
}

TEST(FrameTask, EndOfFrameRunsAfterTasksAndRender) {
  Engine engine;
  std::vector<std::string> order;
  engine.AddEventHook([&] { order.push_back("events"); });
  engine.AddRenderHook([&] { order.push_back("render"); });
  auto* r = engine.CreateObject("O")->AddComponent<Runner>();
  auto endOfFrame = [](std::vector<std::string>* o) -> FrameTask {
    co_await EndOfFrame();
    o->push_back("end-of-frame");
    co_await EndOfFrame();  // suspended during the end-of-frame step: the next frame's
    o->push_back("end-of-frame 2");
  };
  auto nextFrame = [](std::vector<std::string>* o) -> FrameTask {
    co_await NextFrame();
    o->push_back("task");
  };
  r->StartTask(endOfFrame(&order));  // started outside a frame: this is frame 1's
  r->StartTask(nextFrame(&order));
  engine.Frame();
  EXPECT_EQ(order, (std::vector<std::string>{"events", "task", "render", "end-of-frame"}));
  order.clear();
  // The NextFrame task ended in frame 1, so only the second end-of-frame wait is left. If the step
  // also resumed waiters that joined while it ran, this entry would already have appeared in the
  // first frame.
  engine.Frame();
  EXPECT_EQ(order, (std::vector<std::string>{"events", "render", "end-of-frame 2"}));
}

TEST(FrameTask, WaitTaskResumesAfterTheOtherEnds) {
  Engine engine;
  auto* r = engine.CreateObject("O")->AddComponent<Runner>();
  std::uint64_t innerEnd = 0, outerResumed = 0;
  auto outer = [](Runner* self, Engine* e, std::uint64_t* in, std::uint64_t* out) -> FrameTask {
    // The inner task starts inside the outer one's first step, before any frame has run, so its
    // two waits end in frame 2.
    co_await WaitTask(self->StartTask([](Engine* e2, std::uint64_t* o2) -> FrameTask {
      co_await NextFrame();
      co_await NextFrame();
      *o2 = e2->FrameCount();
    }(e, in)));
    *out = e->FrameCount();
  };
  r->StartTask(outer(r, &engine, &innerEnd, &outerResumed));
  engine.RunFrames(4);
  EXPECT_EQ(innerEnd, 2u);
  // The inner task was started after the outer one, so it ends later in the same pass: the
  // outer one sees it ended in the next frame's task step.
  EXPECT_EQ(outerResumed, 3u);
}

TEST(FrameTask, ExceptionEndsOnlyThatTask) {
  LogCapture log;
  Engine engine;
  auto* r = engine.CreateObject("O")->AddComponent<Runner>();
  auto bad = []() -> FrameTask {
    co_await NextFrame();
    throw std::runtime_error("boom");
  };
  int good = 0;
  auto ok = [](int* g) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      ++*g;
    }
  };
  TaskHandle h = r->StartTask(bad());
  r->StartTask(ok(&good));
  // The failing task throws in frame 1 and comes before the counting one in start order. If the
  // exception cut the pass short, the count would be 2 and not 3.
  engine.RunFrames(3);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(good, 3);
  EXPECT_TRUE(log.Has(LogKind::Exception, "boom"));
}

TEST(Lifecycle, BatchCreatesAllThenEnablesThenStartsBeforeFirstUpdate) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still reports
  Engine engine;
  engine.BeginBatch();
  // Inside the batch the tag and journal can be set before OnCreate runs, which is why this test
  // sees the OnCreate entries.
  auto* a = engine.CreateObject("A")->AddComponent<Probe>();
  a->tag = "a";
  a->journal = &j;
  // A hidden object still gets OnCreate when the batch ends. Its OnEnable waits until it is shown,
  // and its OnStart until the frame after that.
  auto* hidden = engine.CreateObject("H");
  hidden->SetActive(false);
  auto* b = hidden->AddComponent<Probe>();
  b->tag = "b";
  b->journal = &j;
  EXPECT_TRUE(j.empty()) << "lifecycle calls inside an open batch";
  engine.EndBatch();
  EXPECT_EQ(j, (std::vector<std::string>{"a.OnCreate", "b.OnCreate", "a.OnEnable"}));
  j.clear();
  engine.Frame();
  EXPECT_EQ(j, (std::vector<std::string>{"a.OnStart", "a.OnUpdate"}));
  j.clear();
  hidden->SetActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"b.OnEnable"}));
  j.clear();
  // Pending starts run before any update of the frame: b starts first although a comes earlier in
  // update order.
  engine.Frame();
  EXPECT_EQ(j, (std::vector<std::string>{"b.OnStart", "a.OnUpdate", "b.OnUpdate"}));
  j.clear();
  // Both calls arrive inside Destroy, without waiting for a frame.
  engine.Destroy(hidden);
  EXPECT_EQ(j, (std::vector<std::string>{"b.OnDisable", "b.OnDestroy"}));
}

TEST(Lifecycle, DisabledBehaviourNeitherUpdatesNorStarts) {
  std::vector<std::string> j;  // outlives the engine, whose teardown still reports
  Engine engine;
  auto* p = engine.CreateObject("A")->AddComponent<Probe>();
  p->journal = &j;
  p->SetEnabled(false);
  // Drops what SetEnabled(false) has just recorded, so the check below covers the two frames
  // alone.
  j.clear();
  engine.RunFrames(2);
  EXPECT_TRUE(j.empty());
  p->SetEnabled(true);
  engine.Frame();
  EXPECT_EQ(j, (std::vector<std::string>{"p.OnEnable", "p.OnStart", "p.OnUpdate"}));
}

TEST(Refs, ReadNoneOnceDestroyedEvenBeforeMemoryIsReleased) {
  Engine engine;
  auto* parent = engine.CreateObject("P");
  auto* child = engine.CreateObject("C", parent);
  Ref<SceneObject> rp = parent, rc = child;
  Ref<Probe> probe = child->AddComponent<Probe>();
  // Converting to a reference of the base type must keep tracking the same component, so this one
  // has to read none together with the others.
  Ref<Behaviour> asBase = probe;
  engine.Destroy(parent);
  EXPECT_FALSE(rp);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(probe);
  EXPECT_FALSE(asBase);
  EXPECT_EQ(engine.FindObject("P"), nullptr);
  engine.Frame();
  EXPECT_FALSE(rc);
}

// Keeps one instance across scene loads: the first to be created claims the static reference and
// marks its owner to survive, and a later one destroys its own owner from within OnCreate.
class SelfDestroyer : public Reflected<SelfDestroyer> {
 public:
  static void Describe(TypeTable<SelfDestroyer>& t) { t.Name("SelfDestroyer"); }
  // Static, so it outlives the engine of the test. The test resets it at its end to carry nothing
  // over.
  static inline Ref<SelfDestroyer> instance;
  int value = 0;

 protected:
  void OnCreate() override {
    if (instance) {
      GetEngine()->Destroy(Owner());
      // Leaving here keeps the duplicate from taking over the reference or marking its owner to
      // survive.
      return;
    }
    instance = this;
    Owner()->KeepOnLoad();
  }
};

TEST(SceneLoad, TakesEffectAfterTheFrameAndKeepsSurvivors) {
  Engine engine;
  int builds = 0;
  engine.RegisterScene("Main", [&](Engine& e) {
    ++builds;
    e.CreateObject("Hub")->AddComponent<SelfDestroyer>();
    e.CreateObject("Screen");
  });
  engine.RegisterScene("ARDetect", [&](Engine& e) { e.CreateObject("Session"); });
  // Builds the scene inside the call, unlike LoadScene, which only files a request. The hub can
  // therefore be used on the next line.
  ASSERT_TRUE(engine.LoadSceneNow("Main"));
  Ref<SelfDestroyer> first = SelfDestroyer::instance;
  // A mark that only the first hub carries; a freshly built one would hold 0.
  first->value = 42;

  std::string sceneSeenByTask;
  auto* r = engine.FindObject("Hub")->AddComponent<Runner>();
  auto co = [](Engine* e, std::string* seen) -> FrameTask {
    e->LoadScene("ARDetect");
    co_await EndOfFrame();
    *seen = e->ActiveSceneName();  // still the old scene at this frame's end
  };
  r->StartTask(co(&engine, &sceneSeenByTask));
  EXPECT_EQ(engine.ActiveSceneName(), "Main");
  engine.Frame();
  EXPECT_EQ(sceneSeenByTask, "Main");
  EXPECT_EQ(engine.ActiveSceneName(), "ARDetect");
  EXPECT_NE(engine.FindObject("Hub"), nullptr) << "survivor destroyed";
  EXPECT_EQ(engine.FindObject("Screen"), nullptr);
  EXPECT_NE(engine.FindObject("Session"), nullptr);

  engine.LoadScene("Main");
  engine.Frame();
  // The builder really ran again and created a second hub, so the single hub counted below is the
  // result of its self-destruction.
  EXPECT_EQ(builds, 2);
  // The second hub destroyed itself: one Hub, the first one, data untouched.
  int hubs = 0;
  // Each comparison adds 0 or 1. Counting the roots is needed because FindObject returns one match
  // and would not reveal a duplicate.
  for (size_t i = 0; i < engine.RootCount(); ++i) hubs += engine.Root(i)->Name() == "Hub";
  EXPECT_EQ(hubs, 1);
  EXPECT_TRUE(first);
  EXPECT_EQ(SelfDestroyer::instance.Get(), first.Get());
  EXPECT_EQ(first->value, 42);
  EXPECT_EQ(engine.FindObject("Session"), nullptr);
  SelfDestroyer::instance.Reset();
}

TEST(Broadcast, ReachesShownBehavioursInPreOrderAndChecksReceivers) {
  LogCapture log;
  std::vector<std::string> j;  // outlives the engine, whose teardown still reports
  Engine engine;
  auto* root = engine.CreateObject("Root");
  auto* a = engine.CreateObject("A", root);
  auto* b = engine.CreateObject("B", a);
  auto* hidden = engine.CreateObject("Hidden", root);
  hidden->SetActive(false);
  for (auto [o, tag] : {std::pair{root, "root"}, {a, "a"}, {b, "b"}, {hidden, "hidden"}}) {
    auto* p = o->AddComponent<Probe>();
    p->tag = tag;
    p->journal = &j;
  }
  j.clear();
  // A parent comes before its children, and the hidden object gets no call although it has a Probe
  // too.
  EXPECT_TRUE(root->Broadcast("Ping", {}, BroadcastMode::RequireReceiver));
  EXPECT_EQ(j, (std::vector<std::string>{"root.Ping", "a.Ping", "b.Ping"}));

  // With no receiver, the mode alone decides the outcome: this one succeeds silently, while
  // RequireReceiver returns false and logs an error.
  EXPECT_TRUE(root->Broadcast("Nobody", {}, BroadcastMode::DontRequireReceiver));
  EXPECT_FALSE(log.Has(LogKind::Error, "Nobody"));
  EXPECT_FALSE(root->Broadcast("Nobody", {}, BroadcastMode::RequireReceiver));
  EXPECT_TRUE(log.Has(LogKind::Error, "Broadcast Nobody has no receiver"));

  Value args[] = {2, 3};
  EXPECT_TRUE(b->Broadcast("Add", args));
  EXPECT_EQ(b->GetComponent<Probe>()->sum, 5);
  // One argument where Add takes two. The error reports the count, although the text would not fit
  // an int either.
  Value wrong[] = {"x"};
  EXPECT_FALSE(b->Broadcast("Add", wrong));
  EXPECT_TRUE(log.Has(LogKind::Error, "expects 2 argument"));
}

TEST(FindComponents, OnObjectAmongShownDescendantsAndInScene) {
  Engine engine;
  auto* root = engine.CreateObject("Root");
  auto* first = engine.CreateObject("First", root);
  auto* hidden = engine.CreateObject("Hidden", root);
  auto* under = engine.CreateObject("UnderHidden", hidden);
  auto* last = engine.CreateObject("Last", root);
  hidden->SetActive(false);
  auto* p1 = first->AddComponent<Probe>();
  // This object is not hidden itself, only its parent is. That is enough to leave its probe out of
  // the default searches, while IncludeHidden::Yes brings the number found to 3.
  under->AddComponent<Probe>();
  auto* p3 = last->AddComponent<Probe>();
  EXPECT_EQ(root->GetComponent<Probe>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), p1);
  EXPECT_EQ(root->GetComponentsInChildren<Probe>(), (std::vector<Probe*>{p1, p3}));
  EXPECT_EQ(root->GetComponentsInChildren<Probe>(IncludeHidden::Yes).size(), 3u);
  EXPECT_EQ(engine.FindObjectOfType<Probe>(), p1);
  // With the first probe hidden, the scene search must pass over the one under Hidden as well and
  // arrive at the last.
  first->SetActive(false);
  EXPECT_EQ(engine.FindObjectOfType<Probe>(), p3);
  // A lookup by path does go through hidden objects, unlike the default component searches.
  EXPECT_EQ(engine.FindObject("Root/Hidden/UnderHidden"), under);
}

// Holds one reference to an object and one to a component, the two kinds that a copy has to
// redirect.
class Linker : public Reflected<Linker> {
 public:
  static void Describe(TypeTable<Linker>& t) {
    t.Name("Linker").Field("target", &Linker::target).Field("probe", &Linker::probe);
  }
  Ref<SceneObject> target;
  Ref<Probe> probe;
};

TEST(Instantiate, CopiesHierarchyAndMovesInnerReferencesToTheCopy) {
  Engine engine;
  auto tmpl = SceneObject::CreateTemplate("Card");
  SceneObject* label = tmpl->CreateChild("Label");
  auto* innerProbe = label->AddComponent<Probe>();
  auto* link = tmpl->AddComponent<Linker>();
  link->target = label;
  link->probe = innerProbe;
  auto* outside = engine.CreateObject("Outside");
  auto* outsideLinker = tmpl->AddComponent<Linker>();
  outsideLinker->target = outside;
  tmpl->transform.localPosition = {1, 2, 3};

  auto* list = engine.CreateObject("List");
  auto* copy = engine.Instantiate(*tmpl, list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Parent(), list);
  EXPECT_EQ(copy->transform.localPosition, (Vec3{1, 2, 3}));
  // The checks rely on components coming back in the order they were added: the first linker
  // points inside the template, the second outside it.
  auto links = copy->GetComponents<Linker>();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->target.Get(), copy->FindChild("Label"));
  EXPECT_EQ(links[0]->probe.Get(), copy->FindChild("Label")->GetComponent<Probe>());
  EXPECT_NE(links[0]->probe.Get(), innerProbe);
  EXPECT_EQ(links[1]->target.Get(), outside) << "a reference outside the template stays";
  // Templates never run.
  EXPECT_FALSE(tmpl->ActiveInHierarchy());
  EXPECT_TRUE(copy->ActiveInHierarchy());
}

TEST(Transform, WorldPoseFromParentChain) {
  Engine engine;
  auto* p = engine.CreateObject("P");
  auto* c = engine.CreateObject("C", p);
  p->transform.localPosition = {1, 0, 0};
  p->transform.localRotation = Quat::Euler(0, 90, 0);
  p->transform.localScale = {2, 2, 2};
  c->transform.localPosition = {0, 0, 1};
  // Scale, rotation and offset apply in that order: (0, 0, 1) doubles to (0, 0, 2), the 90 degree
  // turn about y makes it (2, 0, 0), and the parent's position moves it to (3, 0, 0).
  Vec3 w = c->transform.Position();
  EXPECT_NEAR(w.x, 3, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  // The argument is a world position, so the parent's offset, turn and scale must be undone before
  // it is stored as a local one.
  c->transform.SetPosition({0, 5, 0});
  EXPECT_NEAR(c->transform.Position().y, 5, 1e-5);
  // Forward is +z, so a turn of 30 degrees about y gives x = sin 30 = 0.5 and z = cos 30, about
  // 0.866.
  Vec3 f = Quat::Euler(0, 30, 0) * Vec3::Forward();
  EXPECT_NEAR(f.x, 0.5f, 1e-5);
  EXPECT_NEAR(f.z, std::sqrt(3.0f) / 2, 1e-5);
  Vec3 e = Quat::Euler(10, 20, 30).EulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

}  // namespace
}  // namespace tvar
