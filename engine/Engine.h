#pragma once
// The engine: owns the scene (root objects and everything beneath them), the behaviours in
// creation order, the frame tasks, the clock, scene loading and the platform services.
// Single-threaded: every call is made on the frame thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/FrameTask.h"
#include "engine/SceneObject.h"

namespace tvar {

// Where the frame stands; frame hooks run in Events and Render.
enum class FramePhase { Idle, Events, Start, Update, Tasks, Render, EndOfFrame, SceneLoad };

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the previous frame. Called once at the start of every frame.
  virtual double NextDelta() = 0;
};

// The same step every frame: scenario runs and tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(double step) : step_(step) {}
  double NextDelta() override { return step_; }
  void SetStep(double step) { step_ = step; }

 private:
  double step_;
};

// Wall-clock frame durations (the window), clamped so that a stall does not turn into a jump.
class MeasuredClock final : public Clock {
 public:
  explicit MeasuredClock(double maxDelta = 1.0 / 3.0);
  double NextDelta() override;

 private:
  double maxDelta_;
  std::int64_t lastNs_ = -1;
};

class Engine {
 public:
  // Builds the objects of a scene; runs inside a creation batch (see Component.h).
  using SceneBuilder = std::function<void(Engine&)>;
  using Hook = std::function<void()>;

  // Without a clock the engine steps 1/60 s per frame.
  explicit Engine(std::unique_ptr<Clock> clock = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- objects ---
  // A new shown object under parent (null: a root of the scene).
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  // A deep copy of a template (or of any object) under parent, or at the root. The copy's
  // components get their lifecycle calls as one batch before this returns.
  SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
  SceneObject* Instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                           SceneObject* parent = nullptr);
  // Destroys the object and everything beneath it at once: OnDisable, tasks stopped,
  // OnDestroy, every Ref to them reads as none. The memory is released after the frame.
  void Destroy(SceneObject* object);
  size_t RootCount() const { return roots_.size(); }
  SceneObject* Root(size_t i) const { return roots_[i].get(); }
  // A shown or hidden object by path from the roots, "UI/Portrait/Title".
  SceneObject* FindObject(std::string_view path) const;
  // The first component of type T on a shown object, in pre-order over the roots.
  template <class T>
  T* FindObjectOfType() const;

  // Creation batches: components added between Begin and End get OnCreate, then OnEnable, in
  // creation order at End. Batches nest; only the outermost End delivers.
  void BeginBatch();
  void EndBatch();

  // --- scenes ---
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(const std::string& name) const { return scenes_.count(name) != 0; }
  // Requests a load; it takes effect after the current frame (step 8 of the loop): every root
  // not kept on load is destroyed, then the scene is built. A later request in the same frame
  // replaces an earlier one. Unknown names are logged and ignored.
  void LoadScene(const std::string& name);
  // Loads at once; for start-up, before the first frame. False for an unknown name.
  bool LoadSceneNow(const std::string& name);
  const std::string& ActiveSceneName() const { return activeScene_; }

  // --- the frame ---
  void Frame();
  void RunFrames(int n);
  // Runs frames until at least `seconds` of frame time have passed.
  void RunSeconds(double seconds);
  // Runs frames until pred() holds (checked after every frame) or maxFrames have run.
  bool RunUntil(const std::function<bool()>& pred, int maxFrames);

  // Platform hooks: events (device orientation, keys, touches -> pointer events) run in step 2,
  // render hooks in step 6. Hooks run in the order they were added.
  void AddEventHook(Hook hook) { eventHooks_.push_back(std::move(hook)); }
  void AddRenderHook(Hook hook) { renderHooks_.push_back(std::move(hook)); }
  // Called after every frame with the frame's own wall time in seconds (steady clock, from
  // the clock step to the end of the scene load), for measurements. Observers never change
  // what a frame does; the fixed step of scenario runs is unaffected.
  using FrameObserver = std::function<void(double wallSeconds)>;
  void AddFrameObserver(FrameObserver observer) { frameObservers_.push_back(std::move(observer)); }

  float DeltaTime() const { return static_cast<float>(deltaTime_); }
  double Time() const { return time_; }
  std::uint64_t FrameCount() const { return frameCount_; }
  FramePhase Phase() const { return phase_; }
  Clock& GetClock() { return *clock_; }
  // Scales the time that frame tasks and DeltaTime see; 1 by default.
  void SetTimeScale(double s) { timeScale_ = s; }

  // --- run state ---
  // An authored-data error found while loading: start-up stops and tvar exits with code 2.
  void ReportAuthoringError(const std::string& message);
  const std::vector<std::string>& AuthoringErrors() const { return authoringErrors_; }
  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // --- platform services, by interface type; not owned unless given as shared_ptr ---
  // Setting one moves the layout revision on (a text measurer changes what layouts read).
  template <class I>
  void SetService(I* impl) {
    services_[std::type_index(typeid(I))] = {impl, nullptr};
    MarkLayoutChanged();
  }
  template <class I>
  void SetService(std::shared_ptr<I> impl) {
    services_[std::type_index(typeid(I))] = {impl.get(), impl};
    MarkLayoutChanged();
  }
  template <class I>
  I* Service() const {
    auto it = services_.find(std::type_index(typeid(I)));
    return it == services_.end() ? nullptr : static_cast<I*>(it->second.first);
  }

  // --- UI layouts ---
  // Moves on whenever something a UI layout reads may have changed: objects created,
  // instantiated, destroyed, moved, reordered, shown or hidden; components added, enabled or
  // disabled; a service set; and the layout inputs that the UI toolkit writes through setters
  // (rectangles, layout settings). The UI runtime redoes its layouts only after it moved
  // (ui::RebuildLayout). Code that changes a layout input behind the toolkit's back calls
  // MarkLayoutChanged.
  std::uint64_t LayoutRevision() const { return layoutRevision_; }
  void MarkLayoutChanged() { ++layoutRevision_; }

  // Counts for measurements and tests. Behaviours whose type has no each-frame step of its own
  // (no OnUpdate override) are not in the update list at all.
  size_t UpdatedBehaviourCount() const;
  size_t TaskCount() const { return tasks_.size(); }
  size_t ObjectsCreated() const { return objectsCreated_; }
  size_t ObjectsDestroyed() const { return objectsDestroyed_; }

 private:
  friend class SceneObject;
  friend class Component;
  friend class Behaviour;
  friend void detail::SuspendSeconds(TaskState&, double);
  friend void detail::SuspendEndOfFrame(TaskState&);
  friend void detail::SuspendTask(TaskState&, const std::weak_ptr<TaskState>&);
  friend class TaskHandle;
  friend struct FrameTask::promise_type::Ended;

  SceneObject* InstantiateAt(const SceneObject& original, SceneObject* parent,
                             const std::pair<Vec3, Quat>* worldPose);
  void OnComponentAttached(Component* c);
  void DeliverCreated(const std::vector<Ref<Component>>& list);
  void DestroyRecursive(SceneObject* o);
  void RunStarts();
  void RunUpdates();
  void RunTaskStep();
  void RunStepInPlace(std::uint32_t list);
  [[gnu::noinline]] FrameTask::promise_type** RunStretch(FrameTask::promise_type** at,
                                                         FrameTask::promise_type** end);
  void CutStretch();
  // The task the step runs in place, if any.
  FrameTask::promise_type* RunInPlace() const { return stepAt_ ? stepAt_[-1] : nullptr; }
  // The start order of the task the step is running.
  std::uint64_t RunningSeq() const;
  void RunEndOfFrameTasks();
  void DoSceneLoad(const std::string& name);
  void CompactAfterFrame();

  TaskHandle StartTask(Behaviour& owner, FrameTask::promise_type& promise,
                       std::coroutine_handle<FrameTask::promise_type> h);
  void Resume(TaskState& s);
  void Finish(TaskState& s);
  void StopTask(TaskState& s);
  // The scheduler's lists: a suspended task is in exactly one (TaskState::where, slot).
  void File(TaskState& s, TaskState::Where where, detail::TaskList& list);
  void Unfile(TaskState& s);
  detail::TaskList& ListOf(TaskState::Where where, std::uint64_t dueFrame);
  // Next-frame lists: entries by promise (list, slot).
  void FileNextFrame(FrameTask::promise_type& p);
  void LeaveNextFrame(FrameTask::promise_type& p);
  void SortNextFrame(std::uint32_t list);
  // Into this task step, in start order with the step's list (late_, a min-heap on seq).
  void FileLate(TaskState& s);
  TaskState* TopLate();
  void HeapPush(TaskState& s);
  void HeapRemove(std::uint32_t i);
  void HeapUp(std::uint32_t i);
  void HeapDown(std::uint32_t i);

  std::unique_ptr<Clock> clock_;
  double deltaTime_ = 0;
  double time_ = 0;
  double timeScale_ = 1;
  std::uint64_t frameCount_ = 0;
  FramePhase phase_ = FramePhase::Idle;

  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;
  std::vector<Ref<Behaviour>> behaviours_;    // with an OnUpdate of their own, creation order
  std::vector<Ref<Behaviour>> pendingStart_;  // created, not yet started
  int batchDepth_ = 0;
  std::vector<Ref<Component>> batch_;
  std::vector<std::shared_ptr<TaskState>> tasks_;  // start order; owns the states
  size_t finishedTasks_ = 0;                       // finished since the last compaction
  std::uint64_t nextTaskSeq_ = 1;
  // Next-frame waits (see NextFrameLists), and end-of-frame waits by the parity of the frame
  // they are due in: a frame's step takes its own list while tasks file into the other one.
  detail::NextFrameLists next_;
  detail::TaskList endOfFrame_[2];
  detail::TaskList timeHeap_;  // seconds waits, a min-heap on (dueTime, seq)
  detail::TaskList ready_;     // waits on a task that has ended: the next task step
  detail::TaskList pass_;      // the end-of-frame step being run, in start order
  // Tasks that resume in this task step besides its next-frame list: seconds waits that came
  // due, waits on ended tasks, and waiters released during the step that come later in start
  // order than the task then running. A min-heap on seq; stopped entries are skipped when
  // they come to the top (their `where` is no longer Late).
  detail::TaskList late_;
  // The step's run of its next-frame list (RunStretch): while it runs, `stepAt_` is the place
  // after the entry of the task it runs in place (null otherwise) and `stretchEnd_` where the
  // run stops. The loop keeps its bound in a register and reads nothing but the next entry, so
  // to stop it after the running task (a task released into late_, a stop in place) CutStretch
  // sets that entry aside (`cutAt_`, `cutSaved_`) and the step puts it back.
  FrameTask::promise_type** stepAt_ = nullptr;
  FrameTask::promise_type** stretchEnd_ = nullptr;
  FrameTask::promise_type** cutAt_ = nullptr;
  FrameTask::promise_type* cutSaved_ = nullptr;
  bool cut_ = false;
  TaskState* stoppedInPlace_ = nullptr;  // stopped while run in place: ends after its resume
  bool inTaskStep_ = false;
  std::uint64_t passSeq_ = 0, passEndSeq_ = 0;

  std::map<std::string, SceneBuilder> scenes_;
  std::string activeScene_;
  std::string pendingScene_;

  std::vector<Hook> eventHooks_;
  std::vector<Hook> renderHooks_;
  std::vector<FrameObserver> frameObservers_;
  std::vector<std::string> authoringErrors_;
  bool quitRequested_ = false;
  std::unordered_map<std::type_index, std::pair<void*, std::shared_ptr<void>>> services_;
  size_t objectsCreated_ = 0;
  size_t objectsDestroyed_ = 0;
  size_t compactedAt_ = 0;  // objectsDestroyed_ at the last compaction
  // Moves on whenever a behaviour may have become startable (created, shown, enabled); the
  // start step looks at the waiting behaviours only when it moved.
  std::uint64_t activationEpoch_ = 1, startsEpoch_ = 0;
  std::uint64_t layoutRevision_ = 1;
};

template <class T>
T* Engine::FindObjectOfType() const {
  for (auto& r : roots_)
    if (r->ActiveInHierarchy())
      if (T* t = r->GetComponentInChildren<T>()) return t;
  return nullptr;
}

}  // namespace tvar
