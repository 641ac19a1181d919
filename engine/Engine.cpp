#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "engine/Log.h"
#include "engine/TaskPool.h"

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

void* FrameTask::promise_type::operator new(std::size_t size) {
  return TaskPool::Allocate(size);
}

void FrameTask::promise_type::operator delete(void* p, std::size_t size) noexcept {
  TaskPool::Free(p, size);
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
  if (auto s = state_.lock(); s && !s->finished) s->engine->StopTask(*s);
}

namespace detail {
template <class T>
PtrList<T>::~PtrList() {
  delete[] data_;
}

template <class T>
void PtrList<T>::Grow() {
  const std::uint32_t capacity = capacity_ < 8 ? 16 : capacity_ * 2;
  auto* data = new T*[capacity];
  if (size_ > 0) std::memcpy(data, data_, size_ * sizeof(T*));
  delete[] data_;
  data_ = data;
  capacity_ = capacity;
}

template class PtrList<TaskState>;
template class PtrList<FrameTask::promise_type>;

void SuspendSeconds(TaskState& s, double seconds) {
  Engine& e = *s.engine;
  e.Unfile(s);
  s.dueTime = e.Time() + seconds;
  e.HeapPush(s);
}

void SuspendEndOfFrame(TaskState& s) {
  Engine& e = *s.engine;
  e.Unfile(s);
  // Before this frame's end-of-frame step: this frame; from that step on: the next one.
  switch (e.phase_) {
    case FramePhase::Events:
    case FramePhase::Start:
    case FramePhase::Update:
    case FramePhase::Tasks:
    case FramePhase::Render:
      s.dueFrame = e.frameCount_;
      break;
    default:
      s.dueFrame = e.frameCount_ + 1;
      break;
  }
  e.File(s, TaskState::Where::EndOfFrame, e.endOfFrame_[s.dueFrame & 1]);
}

void SuspendTask(TaskState& s, const std::weak_ptr<TaskState>& other) {
  Engine& e = *s.engine;
  e.Unfile(s);
  auto target = other.lock();
  if (!target || target->finished) {
    e.File(s, TaskState::Where::Ready, e.ready_);
    return;
  }
  s.waitingOn = target.get();
  e.File(s, TaskState::Where::Waiters, target->waiters);
}
}  // namespace detail

// Destroying the coroutine at its final suspension is allowed: the frame is not touched again.
void FrameTask::promise_type::Ended::await_suspend(
    std::coroutine_handle<promise_type> h) const noexcept {
  TaskState& s = *h.promise().state;
  s.engine->Finish(s);
}

// --- the scheduler's lists ---

void Engine::File(TaskState& s, TaskState::Where where, detail::TaskList& list) {
  s.where = where;
  s.slot = static_cast<std::uint32_t>(list.size());
  list.push_back(&s);
}

detail::TaskList& Engine::ListOf(TaskState::Where where, std::uint64_t dueFrame) {
  switch (where) {
    case TaskState::Where::EndOfFrame:
      return endOfFrame_[dueFrame & 1];
    case TaskState::Where::Ready:
      return ready_;
    default:
      return pass_;  // Pass; Nowhere, NextFrame, Late and the heap never come here
  }
}

void Engine::Unfile(TaskState& s) {
  using W = TaskState::Where;
  switch (s.where) {
    case W::Nowhere:
      break;
    case W::TimeHeap:
      HeapRemove(s.slot);
      break;
    case W::Waiters: {
      // Swap-remove from the other task's list; the one moved into the gap keeps its slot.
      detail::TaskList& w = s.waitingOn->waiters;
      w[s.slot] = w.back();
      w[s.slot]->slot = s.slot;
      w.pop_back();
      s.waitingOn = nullptr;
      break;
    }
    case W::NextFrame:
      // Waiting there, or running (see promise_type::slot).
      LeaveNextFrame(s.handle.promise());
      break;
    case W::Late:
      break;  // skipped when it comes to the heap's top
    default:
      ListOf(s.where, s.dueFrame)[s.slot] = nullptr;
      break;
  }
  s.where = W::Nowhere;
}

void Engine::FileNextFrame(FrameTask::promise_type& p) {
  detail::NextFrameLists& n = next_;
  p.state->where = TaskState::Where::NextFrame;
  const std::uint32_t to = n.fileTo;
  // In start order unless a later-started task was filed first (a start in Update), or an
  // earlier one comes back from another wait.
  p.outOfOrder = p.seq < n.lastSeq[to];
  if (p.outOfOrder)
    ++n.outOfOrder[to];
  else
    n.lastSeq[to] = p.seq;
  p.list = static_cast<std::uint8_t>(to);
  p.slot = static_cast<std::uint32_t>(n.list[to].size());
  n.list[to].push_back(&p);
}

// The last entry goes at once (a task filed before its resume that waits for something else
// leaves no gap); any other leaves a gap. The step may be running the list: a gap is null, and
// what lies past the list's end is null too.
void Engine::LeaveNextFrame(FrameTask::promise_type& p) {
  detail::PromiseList& list = next_.list[p.list];
  if (&list[p.slot] == cutAt_) cutSaved_ = nullptr;  // set aside by CutStretch: stays a gap
  list[p.slot] = nullptr;
  if (p.outOfOrder) --next_.outOfOrder[p.list];
  if (p.slot + 1 == list.size())
    list.pop_back();
  else
    ++next_.holes[p.list];
}

// Packs the list and puts it in start order; only the promises are touched.
void Engine::SortNextFrame(std::uint32_t l) {
  detail::PromiseList& list = next_.list[l];
  auto* end = std::remove(list.begin(), list.end(), nullptr);
  list.truncate(static_cast<size_t>(end - list.begin()));
  std::sort(list.begin(), list.end(),
            [](const FrameTask::promise_type* a, const FrameTask::promise_type* b) {
              return a->seq < b->seq;
            });
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    list[i]->slot = i;
    list[i]->outOfOrder = false;
  }
  next_.outOfOrder[l] = 0;
  next_.holes[l] = 0;
  next_.lastSeq[l] = list.empty() ? 0 : list.back()->seq;
}

namespace {
bool LaterSeq(const TaskState* a, const TaskState* b) {
  return a->seq > b->seq;
}
}  // namespace

void Engine::FileLate(TaskState& s) {
  s.where = TaskState::Where::Late;
  late_.push_back(&s);
  std::push_heap(late_.begin(), late_.end(), LaterSeq);
  CutStretch();  // the step looks at late_ before its next task
}

// The earliest in start order of late_ still filed there, or null once it holds none. States
// live until the frame's end, so a stopped entry is still safe to look at.
TaskState* Engine::TopLate() {
  while (!late_.empty()) {
    TaskState* s = late_[0];
    if (s->where == TaskState::Where::Late) return s;
    std::pop_heap(late_.begin(), late_.end(), LaterSeq);
    late_.pop_back();
  }
  return nullptr;
}

namespace {
bool Earlier(const TaskState* a, const TaskState* b) {
  return a->dueTime < b->dueTime || (a->dueTime == b->dueTime && a->seq < b->seq);
}
}  // namespace

void Engine::HeapPush(TaskState& s) {
  File(s, TaskState::Where::TimeHeap, timeHeap_);
  HeapUp(s.slot);
}

void Engine::HeapUp(std::uint32_t i) {
  TaskState* s = timeHeap_[i];
  while (i > 0) {
    std::uint32_t parent = (i - 1) / 2;
    if (!Earlier(s, timeHeap_[parent])) break;
    timeHeap_[i] = timeHeap_[parent];
    timeHeap_[i]->slot = i;
    i = parent;
  }
  timeHeap_[i] = s;
  s->slot = i;
}

void Engine::HeapDown(std::uint32_t i) {
  const auto n = static_cast<std::uint32_t>(timeHeap_.size());
  TaskState* s = timeHeap_[i];
  for (;;) {
    std::uint32_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && Earlier(timeHeap_[child + 1], timeHeap_[child])) ++child;
    if (!Earlier(timeHeap_[child], s)) break;
    timeHeap_[i] = timeHeap_[child];
    timeHeap_[i]->slot = i;
    i = child;
  }
  timeHeap_[i] = s;
  s->slot = i;
}

void Engine::HeapRemove(std::uint32_t i) {
  TaskState* last = timeHeap_.back();
  timeHeap_.pop_back();
  if (i == timeHeap_.size()) return;
  timeHeap_[i] = last;
  last->slot = i;
  HeapUp(i);
  HeapDown(last->slot);
}

// --- starting, resuming, stopping ---

TaskHandle Engine::StartTask(Behaviour& owner, FrameTask::promise_type& promise,
                             std::coroutine_handle<FrameTask::promise_type> h) {
  // The state and its control block in one block of the task pool.
  auto s = std::allocate_shared<TaskState>(TaskPoolAllocator<TaskState>());
  s->handle = h;
  s->engine = this;
  s->owner = &owner;
  s->seq = nextTaskSeq_++;
  promise.state = s.get();
  promise.seq = s->seq;
  tasks_.push_back(s);
  owner.tasks_.push_back(s);
  Resume(*s);
  return TaskHandle(s);
}

// Hiding and destroying the owner stop its tasks when they happen (Behaviour::StopAllTasks),
// so a task taken from a list is known to be live: no owner check here.
// A task comes here from a list (the caller has taken it out) or from its start; it is never
// finished. It is filed for the next frame first, which NextFrame keeps and every other
// co_await (only the engine's awaitables compile) replaces; its end finishes it. A task
// stopped while it ran ends as soon as it is back here.
void Engine::Resume(TaskState& s) {
  FileNextFrame(s.handle.promise());
  s.resumed = true;
  s.handle.resume();
  s.resumed = false;  // states outlive the frame: still there if the task has ended
  if (s.stopRequested) [[unlikely]]
    Finish(s);
}

void Engine::Finish(TaskState& s) {
  if (s.finished) return;
  s.finished = true;
  ++finishedTasks_;
  const std::uint64_t running = RunningSeq();  // before a task run in place leaves its entry
  Unfile(s);
  // Tasks waiting for this one resume in the next task step; during the task step, those that
  // come later in start order than this one resume in this same step.
  for (TaskState* w : s.waiters) {
    w->waitingOn = nullptr;
    w->where = TaskState::Where::Nowhere;
    if (inTaskStep_ && w->seq > running && w->seq < passEndSeq_)
      FileLate(*w);
    else
      File(*w, TaskState::Where::Ready, ready_);
  }
  s.waiters.clear();
  if (s.handle) s.handle.destroy();
  s.handle = nullptr;
}

void Engine::StopTask(TaskState& s) {
  if (s.finished) return;
  if (RunInPlace() == &s.handle.promise()) {
    // Run in place by the step: it ends once it is back in the step.
    s.stopRequested = true;
    stoppedInPlace_ = &s;
    CutStretch();
  } else if (s.resumed) {
    s.stopRequested = true;  // ends once it is back in Resume
  } else {
    Finish(s);
  }
}

void Engine::RunTaskStep() {
  // The step's tasks in start order: next-frame waits due now, seconds waits whose time has
  // come, waits on tasks that ended since the last step. Tasks started or suspended during
  // the step have run their first step already and wait for later.
  const std::uint32_t cur = next_.fileTo ^ 1;
  // A small tolerance absorbs the rounding of summed fixed steps (20 x 0.1 s).
  while (!timeHeap_.empty() && time_ + 1e-9 >= timeHeap_[0]->dueTime) {
    TaskState* s = timeHeap_[0];
    HeapRemove(0);
    FileLate(*s);
  }
  for (TaskState* s : ready_)
    if (s) FileLate(*s);
  ready_.clear();
  if (next_.outOfOrder[cur] != 0) SortNextFrame(cur);
  if (next_.list[cur].empty() && late_.empty()) return;
  RunStepInPlace(cur);
}

namespace {
// In a next-frame list in start order with gaps: the first place in [lo, hi) such that the
// entries before it come earlier in start order than `seq` and those from it on later.
FrameTask::promise_type** FirstLaterThan(FrameTask::promise_type** lo, FrameTask::promise_type** hi,
                                         std::uint64_t seq) {
  while (lo < hi) {
    FrameTask::promise_type** mid = lo + (hi - lo) / 2;
    FrameTask::promise_type** m = mid;
    while (m < hi && !*m)
      ++m;
    if (m < hi && (*m)->seq < seq)
      lo = m + 1;
    else
      hi = mid;  // [mid, m) holds gaps only, and *m (if any) comes later
  }
  return lo;
}
}  // namespace

// The step runs its next-frame list in place: a task resumed from it keeps its entry while it
// runs and when it waits for the next frame again, and the step neither writes nor reads
// anything of it around the resume (see promise_type::slot). Tasks of late_ are merged in by
// start order: the list runs as bare stretches of resumes between them.
void Engine::RunStepInPlace(std::uint32_t cur) {
  detail::PromiseList& list = next_.list[cur];
  inTaskStep_ = true;
  passEndSeq_ = nextTaskSeq_;
  // Nothing is filed into the step's list while it runs (tasks file into the other one);
  // leaving it clears the entry, or pops it if it was the last.
  FrameTask::promise_type** const tasks = list.begin();
  FrameTask::promise_type** const end = list.end();
  for (FrameTask::promise_type** at = tasks;;) {
    // The bare run goes on up to where late_'s first comes in start order, then that one.
    TaskState* late = TopLate();
    if (FrameTask::promise_type** upTo = late ? FirstLaterThan(at, end, late->seq) : end;
        upTo > at) {
      at = RunStretch(at, upTo);
      if (cutAt_) {
        *cutAt_ = cutSaved_;  // `at` is there
        cutAt_ = nullptr;
        cut_ = false;
      }
      if (TaskState* s = stoppedInPlace_) {
        stoppedInPlace_ = nullptr;
        passSeq_ = s->seq;
        Finish(*s);  // wherever its last co_await filed it
      }
      continue;
    }
    if (!late) break;
    std::pop_heap(late_.begin(), late_.end(), LaterSeq);
    late_.pop_back();
    passSeq_ = late->seq;
    Resume(*late);
  }
  inTaskStep_ = false;
  late_.clear();

  // The list now holds the tasks that wait for the next frame again, in start order, and
  // becomes the next frame's; tasks filed into the other list meanwhile join it at its end.
  if (next_.holes[cur] * 4 > list.size()) {
    size_t kept = 0;
    for (FrameTask::promise_type* p : list)
      if (p) {
        p->slot = static_cast<std::uint32_t>(kept);
        list[kept++] = p;
      }
    list.truncate(kept);
    next_.holes[cur] = 0;
  }
  std::uint64_t last = 0;
  for (size_t k = list.size(); k > 0; --k)
    if (list[k - 1]) {
      last = list[k - 1]->seq;
      break;
    }
  std::uint32_t outOfOrder = 0;
  const std::uint32_t other = cur ^ 1;
  for (FrameTask::promise_type* p : next_.list[other]) {
    if (!p) continue;
    p->outOfOrder = p->seq < last;
    if (p->outOfOrder)
      ++outOfOrder;
    else
      last = p->seq;
    p->list = static_cast<std::uint8_t>(cur);
    p->slot = static_cast<std::uint32_t>(list.size());
    list.push_back(p);
  }
  next_.list[other].clear();
  next_.outOfOrder[cur] = outOfOrder;
  next_.lastSeq[cur] = last;
  next_.outOfOrder[other] = 0;
  next_.lastSeq[other] = 0;
  next_.holes[other] = 0;
  next_.fileTo = cur;
}

// The bare run of resumes from `at` up to `end`, or up to a place CutStretch set aside; out of
// line, so that the loop keeps its pointers in registers across the resumes. Returns where it
// stopped.
FrameTask::promise_type** Engine::RunStretch(FrameTask::promise_type** at,
                                             FrameTask::promise_type** end) {
  stretchEnd_ = end;
  while (at < end) {
    FrameTask::promise_type* p = *at++;
    if (!p) [[unlikely]] {
      if (cut_) {
        --at;
        break;
      }
      continue;  // left the list while it waited
    }
    stepAt_ = at;
    std::coroutine_handle<FrameTask::promise_type>::from_promise(*p).resume();
  }
  stepAt_ = nullptr;
  return at;
}

// Stops the run after the task it runs now: the next entry is set aside, so the loop reads a
// gap there and, seeing the cut, returns. Past the run's end there is nothing to stop.
void Engine::CutStretch() {
  if (!stepAt_ || cut_ || stepAt_ >= stretchEnd_) return;
  cut_ = true;
  cutAt_ = stepAt_;
  cutSaved_ = *cutAt_;
  *cutAt_ = nullptr;
}

std::uint64_t Engine::RunningSeq() const {
  const FrameTask::promise_type* p = RunInPlace();
  return p ? p->seq : passSeq_;
}

void Engine::RunEndOfFrameTasks() {
  using W = TaskState::Where;
  detail::TaskList& list = endOfFrame_[frameCount_ & 1];
  if (list.empty()) return;
  pass_.clear();
  for (TaskState* s : list)
    if (s) File(*s, W::Pass, pass_);
  list.clear();
  auto bySeq = [](const TaskState* a, const TaskState* b) { return a->seq < b->seq; };
  if (!std::is_sorted(pass_.begin(), pass_.end(), bySeq)) {
    std::sort(pass_.begin(), pass_.end(), bySeq);
    for (std::uint32_t i = 0; i < pass_.size(); ++i)
      pass_[i]->slot = i;
  }
  for (size_t i = 0; i < pass_.size(); ++i) {
    TaskState* s = pass_[i];
    if (!s) continue;
    Resume(*s);
  }
  pass_.clear();
}

// --- engine ---

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<FixedClock>(1.0 / 60.0)) {}

Engine::~Engine() {
  // Everything goes through Destroy so that OnDisable and OnDestroy run and tasks stop.
  while (!roots_.empty())
    Destroy(roots_.back().get());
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
  MarkLayoutChanged();
  return raw;
}

namespace {
void CollectAll(SceneObject* o, std::vector<SceneObject*>& out) {
  out.push_back(o);
  for (size_t i = 0; i < o->ChildCount(); ++i)
    CollectAll(o->Child(i), out);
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
  MarkLayoutChanged();

  BeginBatch();
  raw->SetEngineRecursive(this);
  raw->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(std::move(copy));
  // Placed before the lifecycle calls, so OnCreate sees the final pose.
  if (worldPose) {
    raw->transform.SetPosition(worldPose->first);
    raw->transform.SetRotation(worldPose->second);
  }
  for (SceneObject* o : all)
    o->activeInHierarchy_ = false;
  raw->RefreshActive(parent ? parent->activeInHierarchy_ : true);
  for (SceneObject* o : all)
    for (auto& c : o->components_)
      OnComponentAttached(c.get());
  EndBatch();
  return raw;
}

void Engine::OnComponentAttached(Component* c) {
  MarkLayoutChanged();
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    if (b->HasOwnUpdate()) behaviours_.emplace_back(b);
    pendingStart_.emplace_back(b);
  }
  if (batchDepth_ > 0)
    batch_.emplace_back(c);
  else
    DeliverCreated({Ref<Component>(c)});
}

void Engine::BeginBatch() {
  ++batchDepth_;
}

void Engine::EndBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  auto list = std::move(batch_);
  batch_.clear();
  DeliverCreated(list);
}

void Engine::DeliverCreated(const std::vector<Ref<Component>>& list) {
  ++activationEpoch_;
  MarkLayoutChanged();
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
  MarkLayoutChanged();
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
    if (auto* b = c->As<Behaviour>()) b->StopAllTasks();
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
  for (auto& r : roots_)
    roots.emplace_back(r.get());
  for (auto& r : roots)
    if (SceneObject* o = r.Get(); o && !o->keepOnLoad_) Destroy(o);
  activeScene_ = name;
  BeginBatch();
  scenes_[name](*this);
  EndBatch();
}

// --- the frame ---

void Engine::RunStarts() {
  if (startsEpoch_ == activationEpoch_) return;
  startsEpoch_ = activationEpoch_;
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
  const auto wallStart = std::chrono::steady_clock::now();
  deltaTime_ = clock_->NextDelta() * timeScale_;
  time_ += deltaTime_;
  ++frameCount_;
  next_.fileTo ^= 1;  // what was filed for this frame is this frame's step

  phase_ = FramePhase::Events;
  for (auto& h : eventHooks_)
    h();
  phase_ = FramePhase::Start;
  RunStarts();
  phase_ = FramePhase::Update;
  RunUpdates();
  phase_ = FramePhase::Tasks;
  RunTaskStep();
  phase_ = FramePhase::Render;
  for (auto& h : renderHooks_)
    h();
  phase_ = FramePhase::EndOfFrame;
  RunEndOfFrameTasks();
  phase_ = FramePhase::SceneLoad;
  if (!pendingScene_.empty()) {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    DoSceneLoad(name);
  }
  phase_ = FramePhase::Idle;
  CompactAfterFrame();
  if (!frameObservers_.empty()) {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    for (auto& o : frameObservers_)
      o(wall);
  }
}

void Engine::CompactAfterFrame() {
  if (finishedTasks_ > 0) {
    std::erase_if(tasks_, [](auto& s) { return s->finished; });
    finishedTasks_ = 0;
  }
  if (compactedAt_ != objectsDestroyed_) {
    std::erase_if(behaviours_, [](auto& r) { return !r; });
    compactedAt_ = objectsDestroyed_;
  }
  graveyard_.clear();
}

void Engine::RunFrames(int n) {
  for (int i = 0; i < n; ++i)
    Frame();
}

void Engine::RunSeconds(double seconds) {
  double end = time_ + seconds - 1e-9;
  while (time_ < end && !quitRequested_)
    Frame();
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

size_t Engine::UpdatedBehaviourCount() const {
  return static_cast<size_t>(std::count_if(behaviours_.begin(), behaviours_.end(),
                                           [](auto& r) { return static_cast<bool>(r); }));
}

}  // namespace tvar
