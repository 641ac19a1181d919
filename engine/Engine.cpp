#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/Log.h"

namespace tvar {

// --- clocks ---

MeasuredClock::MeasuredClock(double maxDelta) : maxDelta_(maxDelta) {}

double MeasuredClock::NextDelta() {
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count();
  double d = lastNs_ < 0 ? 1.0 / 60.0 : static_cast<double>(now - lastNs_) * 1e-9;
  lastNs_ = now;
  return std::clamp(d, 0.0, maxDelta_);
}

// --- frame tasks ---

FrameTask& FrameTask::operator=(FrameTask&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

FrameTask::~FrameTask() {
  if (handle_) handle_.destroy();
}

void FrameTask::promise_type::unhandled_exception() noexcept {
  // Exceptions never cross a frame: the task ends here and the frame goes on.
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Write(LogKind::Exception, std::string("frame task ended by an exception: ") + e.what());
  } catch (...) {
    Log::Write(LogKind::Exception, "frame task ended by an exception");
  }
}

bool TaskHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->finished;
}

void TaskHandle::Stop() {
  if (auto s = state_.lock()) Engine::StopTask(*s);
}

namespace detail {
TaskState& StateOf(std::coroutine_handle<FrameTask::promise_type> h) { return *h.promise().state; }

void SuspendNextFrame(TaskState& s) {
  s.wait = TaskWait::NextFrame;
  s.dueFrame = s.engine->FrameCount() + 1;
}

void SuspendSeconds(TaskState& s, double seconds) {
  s.wait = TaskWait::Seconds;
  s.dueTime = s.engine->Time() + seconds;
}

void SuspendEndOfFrame(TaskState& s) {
  s.wait = TaskWait::EndOfFrame;
  // Before this frame's end-of-frame step: this frame; from that step on: the next one.
  switch (s.engine->phase_) {
    case FramePhase::Events:
    case FramePhase::Start:
    case FramePhase::Update:
    case FramePhase::Tasks:
    case FramePhase::Render: s.dueFrame = s.engine->frameCount_; break;
    default: s.dueFrame = s.engine->frameCount_ + 1; break;
  }
}
}  // namespace detail

TaskHandle Engine::StartTask(Behaviour& owner, FrameTask::promise_type& promise,
                             std::coroutine_handle<FrameTask::promise_type> h) {
  auto s = std::make_shared<TaskState>();
  s->handle = h;
  s->engine = this;
  s->owner = &owner;
  promise.state = s.get();
  tasks_.push_back(s);
  owner.tasks_.push_back(s);
  Resume(*s);
  return TaskHandle(s);
}

void Engine::Resume(TaskState& s) {
  if (s.finished) return;
  Behaviour* owner = s.owner;
  if (s.stopRequested || !owner->IsAlive() || !owner->Owner()->ActiveInHierarchy()) {
    Finish(s);
    return;
  }
  s.wait = TaskWait::None;
  s.running = true;
  s.handle.resume();
  s.running = false;
  if (s.handle.done() || s.stopRequested) Finish(s);
}

void Engine::Finish(TaskState& s) {
  if (s.finished) return;
  s.finished = true;
  if (s.handle) s.handle.destroy();
  s.handle = nullptr;
}

void Engine::StopTask(TaskState& s) {
  if (s.finished) return;
  if (s.running)
    s.stopRequested = true;  // ends at its next suspension
  else
    Finish(s);
}

void Engine::RunDueTasks(TaskWait phaseKind) {
  // Tasks started during this pass have run their first step already and wait for later.
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    // Raw access: states stay allocated until the compaction after the frame.
    TaskState* s = tasks_[i].get();
    if (s->finished || s->running) continue;
    bool due = false;
    if (phaseKind == TaskWait::EndOfFrame) {
      due = s->wait == TaskWait::EndOfFrame && s->dueFrame <= frameCount_;
    } else {
      switch (s->wait) {
        case TaskWait::NextFrame: due = s->dueFrame <= frameCount_; break;
        // A small tolerance absorbs the rounding of summed fixed steps (20 x 0.1 s).
        case TaskWait::Seconds: due = time_ + 1e-9 >= s->dueTime; break;
        case TaskWait::Task: {
          auto other = s->other.lock();
          due = !other || other->finished;
          break;
        }
        default: break;
      }
    }
    if (due) Resume(*s);
  }
}

// --- engine ---

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<FixedClock>(1.0 / 60.0)) {}

Engine::~Engine() {
  // Everything goes through Destroy so that OnDisable and OnDestroy run and tasks stop.
  while (!roots_.empty()) Destroy(roots_.back().get());
  graveyard_.clear();
  tasks_.clear();
}

SceneObject* Engine::CreateObject(std::string name, SceneObject* parent) {
  if (parent && parent->engine_ != this) {
    Log::Error("CreateObject: the parent " + parent->Path() + " is not in this scene");
    parent = nullptr;
  }
  auto o = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
  SceneObject* raw = o.get();
  raw->engine_ = this;
  raw->parent_ = parent;
  raw->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
  (parent ? parent->children_ : roots_).push_back(std::move(o));
  ++objectsCreated_;
  return raw;
}

namespace {
void CollectAll(SceneObject* o, std::vector<SceneObject*>& out) {
  out.push_back(o);
  for (size_t i = 0; i < o->ChildCount(); ++i) CollectAll(o->Child(i), out);
}
}  // namespace

SceneObject* Engine::Instantiate(const SceneObject& original, SceneObject* parent) {
  return InstantiateAt(original, parent, nullptr);
}

SceneObject* Engine::Instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                                 SceneObject* parent) {
  std::pair<Vec3, Quat> pose{position, rotation};
  return InstantiateAt(original, parent, &pose);
}

SceneObject* Engine::InstantiateAt(const SceneObject& original, SceneObject* parent,
                                   const std::pair<Vec3, Quat>* worldPose) {
  if (parent && parent->engine_ != this) parent = nullptr;
  CloneMap map;
  std::unique_ptr<SceneObject> copy = original.CloneHierarchy(map);
  SceneObject* raw = copy.get();
  std::vector<SceneObject*> all;
  CollectAll(raw, all);
  objectsCreated_ += all.size();

  BeginBatch();
  raw->SetEngineRecursive(this);
  raw->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(std::move(copy));
  // Placed before the lifecycle calls, so OnCreate sees the final pose.
  if (worldPose) {
    raw->transform.SetPosition(worldPose->first);
    raw->transform.SetRotation(worldPose->second);
  }
  for (SceneObject* o : all) o->activeInHierarchy_ = false;
  raw->RefreshActive(parent ? parent->activeInHierarchy_ : true);
  for (SceneObject* o : all)
    for (auto& c : o->components_) OnComponentAttached(c.get());
  EndBatch();
  return raw;
}

void Engine::OnComponentAttached(Component* c) {
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    behaviours_.emplace_back(b);
    pendingStart_.emplace_back(b);
  }
  if (batchDepth_ > 0)
    batch_.emplace_back(c);
  else
    DeliverCreated({Ref<Component>(c)});
}

void Engine::BeginBatch() { ++batchDepth_; }

void Engine::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  auto list = std::move(batch_);
  batch_.clear();
  DeliverCreated(list);
}

void Engine::DeliverCreated(const std::vector<Ref<Component>>& list) {
  for (auto& r : list)
    if (Component* c = r.Get(); c && !c->created_) {
      c->created_ = true;
      c->OnCreate();
    }
  for (auto& r : list)
    if (Component* c = r.Get();
        c && c->created_ && c->enabled_ && !c->enableNotified_ && c->Owner()->ActiveInHierarchy()) {
      c->enableNotified_ = true;
      c->OnEnable();
    }
}

void Engine::Destroy(SceneObject* object) {
  if (!object || !object->IsAlive()) return;
  if (object->engine_ != this) {
    Log::Error("Destroy: " + object->Path() + " is not in this scene");
    return;
  }
  auto& list = object->parent_ ? object->parent_->children_ : roots_;
  auto it = std::find_if(list.begin(), list.end(), [object](auto& p) { return p.get() == object; });
  if (it == list.end()) return;
  std::unique_ptr<SceneObject> owned = std::move(*it);
  list.erase(it);
  DestroyRecursive(object);
  graveyard_.push_back(std::move(owned));
}

void Engine::DestroyRecursive(SceneObject* o) {
  bool wasActive = o->activeInHierarchy_;
  o->activeInHierarchy_ = false;
  o->MarkDestroyed();
  ++objectsDestroyed_;
  for (auto& c : o->components_) {
    if (!c->IsAlive()) continue;
    if (wasActive && c->enableNotified_) {
      c->enableNotified_ = false;
      c->OnDisable();
    }
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->StopAllTasks();
  }
  for (auto& c : o->components_) {
    if (!c->IsAlive()) continue;
    if (c->created_) c->OnDestroy();
    c->MarkDestroyed();
  }
  for (auto& ch : o->children_)
    if (ch->IsAlive()) DestroyRecursive(ch.get());
}

SceneObject* Engine::FindObject(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& r : roots_)
    if (r->IsAlive() && r->Name() == head)
      return slash == std::string_view::npos ? r.get() : r->FindChild(path.substr(slash + 1));
  return nullptr;
}

// --- scenes ---

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
  scenes_[std::move(name)] = std::move(builder);
}

void Engine::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("LoadScene: no scene named " + name);
    return;
  }
  pendingScene_ = name;
}

bool Engine::LoadSceneNow(const std::string& name) {
  if (!HasScene(name)) {
    Log::Error("LoadScene: no scene named " + name);
    return false;
  }
  DoSceneLoad(name);
  return true;
}

void Engine::DoSceneLoad(const std::string& name) {
  std::vector<Ref<SceneObject>> roots;
  for (auto& r : roots_) roots.emplace_back(r.get());
  for (auto& r : roots)
    if (SceneObject* o = r.Get(); o && !o->keepOnLoad_) Destroy(o);
  activeScene_ = name;
  BeginBatch();
  scenes_[name](*this);
  EndBatch();
}

// --- the frame ---

void Engine::RunStarts() {
  auto pending = std::move(pendingStart_);
  pendingStart_.clear();
  std::vector<Ref<Behaviour>> waiting;
  for (auto& r : pending) {
    Behaviour* b = r.Get();
    if (!b || b->started_) continue;
    if (b->created_ && b->IsActiveAndEnabled()) {
      b->started_ = true;
      b->OnStart();
    } else {
      waiting.push_back(r);
    }
  }
  // Behaviours created by these calls wait for the next frame's start step.
  waiting.insert(waiting.end(), pendingStart_.begin(), pendingStart_.end());
  pendingStart_ = std::move(waiting);
}

void Engine::RunUpdates() {
  const size_t n = behaviours_.size();
  for (size_t i = 0; i < n; ++i) {
    // Index access: OnUpdate may add behaviours. A behaviour destroyed by its own update stays
    // in memory until the frame ends.
    if (Behaviour* b = behaviours_[i].Get(); b && b->started_ && b->IsActiveAndEnabled())
      b->OnUpdate();
  }
}

void Engine::Frame() {
  // The frame, in this order:
  //  1. advance the clock (fixed step in scenario runs and tests, measured in the window);
  //  2. platform events: device orientation, keys, touches -> pointer events on UI rectangles;
  //  3. on-start calls that are due;
  //  4. each-frame steps of shown, enabled behaviours, in creation order;
  //  5. frame tasks that are due (next-frame, seconds and task-end waits);
  //  6. render;
  //  7. end-of-frame tasks;
  //  8. a requested scene load takes effect: objects not kept on load are destroyed and the
  //     new scene's objects are created.
  // Memory of objects destroyed during the frame is released after step 8.
  deltaTime_ = clock_->NextDelta() * timeScale_;
  time_ += deltaTime_;
  ++frameCount_;

  phase_ = FramePhase::Events;
  for (auto& h : eventHooks_) h();
  phase_ = FramePhase::Start;
  RunStarts();
  phase_ = FramePhase::Update;
  RunUpdates();
  phase_ = FramePhase::Tasks;
  RunDueTasks(TaskWait::NextFrame);
  phase_ = FramePhase::Render;
  for (auto& h : renderHooks_) h();
  phase_ = FramePhase::EndOfFrame;
  RunDueTasks(TaskWait::EndOfFrame);
  phase_ = FramePhase::SceneLoad;
  if (!pendingScene_.empty()) {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    DoSceneLoad(name);
  }
  phase_ = FramePhase::Idle;
  CompactAfterFrame();
}

void Engine::CompactAfterFrame() {
  std::erase_if(tasks_, [](auto& s) { return s->finished; });
  std::erase_if(behaviours_, [](auto& r) { return !r; });
  graveyard_.clear();
}

void Engine::RunFrames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

void Engine::RunSeconds(double seconds) {
  double end = time_ + seconds - 1e-9;
  while (time_ < end && !quitRequested_) Frame();
}

bool Engine::RunUntil(const std::function<bool()>& pred, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    Frame();
    if (pred()) return true;
  }
  return false;
}

void Engine::ReportAuthoringError(const std::string& message) {
  authoringErrors_.push_back(message);
  Log::Error(message);
}

size_t Engine::LiveBehaviourCount() const {
  return static_cast<size_t>(std::count_if(behaviours_.begin(), behaviours_.end(),
                                           [](auto& r) { return static_cast<bool>(r); }));
}

}  // namespace tvar
