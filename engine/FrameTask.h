#pragma once
// Frame tasks: C++20 coroutines that run on the frame thread and suspend between frames.
//
//   FrameTask csUITitle::Active_Co() {
//     ...
//     co_await WaitSeconds(2);
//     ...
//   }
//   StartTask(Active_Co());   // its first step runs inside this call
//
// Contract:
// - A task belongs to the behaviour that started it. It stops, never to resume and without
//   running further code, when it is stopped by its handle, when its owner's scene object or
//   any ancestor is hidden, or when the owner is destroyed. A task that stops itself (or whose
//   owner is hidden by its own code) runs on until its next co_await, then ends there.
// - Awaitables: NextFrame (resumes in the next frame's task step), WaitSeconds (the first frame
//   whose time is at least the start time plus the delay, in scaled frame time), EndOfFrame
//   (after this frame's render), WaitTask (the frame step after the other task has ended).
//
// Lifetime traps:
// - A coroutine must not capture references to locals of its caller: pass values. Its
//   parameters are copied into the coroutine frame, but a reference parameter still refers to
//   the caller's object. `this` is fine for a member task, since the engine stops the task
//   when its behaviour goes.
// - A FrameTask that is never started is destroyed without running any of its code.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace tvar {

class Engine;
class Behaviour;
struct TaskState;

namespace detail {
struct NextFrameLists;

// A list of pointers to task records: a vector whose growing stays out of line, since every
// co_await NextFrame files into one inline.
template <class T>
class PtrList {
 public:
  PtrList() = default;
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;
  ~PtrList();
  void push_back(T* s) {
    if (size_ == capacity_) [[unlikely]]
      Grow();
    data_[size_++] = s;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  void truncate(std::size_t n) { size_ = static_cast<std::uint32_t>(n); }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T*& operator[](std::size_t i) { return data_[i]; }
  T*& back() { return data_[size_ - 1]; }
  T** begin() { return data_; }
  T** end() { return data_ + size_; }

 private:
  void Grow();
  T** data_ = nullptr;
  std::uint32_t size_ = 0, capacity_ = 0;
};
using TaskList = PtrList<TaskState>;
extern template class PtrList<TaskState>;
}  // namespace detail

namespace detail {
// Whether a type is one of the engine's awaitables: a frame task waits on nothing else.
template <class A>
inline constexpr bool kFrameAwaitable = false;
}  // namespace detail

class FrameTask {
 public:
  struct promise_type {
    TaskState* state = nullptr;  // set when the task is started
    // The task's entry in a next-frame list, kept in the coroutine frame so that the step,
    // which resumes the frame anyway, reads no task state. A task that runs is always in a
    // next-frame list: the step runs it in place from its own list, and everything else
    // files it into the next frame's list before resuming it. So NextFrame does nothing at
    // all, and every other way out of the list (another wait, the end, a stop) clears the
    // entry itself: the step does nothing per task but the resume.
    std::uint64_t seq = 0;   // start order, a copy of the state's
    std::uint32_t slot = 0;  // index in next-frame list `list`
    std::uint8_t list = 0;
    bool outOfOrder = false;  // filed after a task later in start order
    FrameTask get_return_object() {
      return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // The task ends here: the engine releases its waiters and destroys the frame at once.
    struct Ended {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> h) const noexcept;
      void await_resume() const noexcept {}
    };
    Ended final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
    // Only the engine's awaitables: each of them files the task where the engine finds it
    // (a wait the engine did not know of would leave a task it cannot resume or stop).
    template <class A>
    A&& await_transform(A&& a) const noexcept {
      static_assert(detail::kFrameAwaitable<std::remove_cvref_t<A>>,
                    "a frame task waits on NextFrame, WaitSeconds, EndOfFrame or WaitTask only");
      return static_cast<A&&>(a);
    }
    // Frames come from the task pool (engine/TaskPool.h), on the frame thread.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
  };

  FrameTask(FrameTask&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  FrameTask& operator=(FrameTask&& o) noexcept;
  FrameTask(const FrameTask&) = delete;
  ~FrameTask();

 private:
  friend class Behaviour;
  explicit FrameTask(std::coroutine_handle<promise_type> h) : handle_(h) {}
  std::coroutine_handle<promise_type> handle_;
};

namespace detail {
using PromiseList = PtrList<FrameTask::promise_type>;
extern template class PtrList<FrameTask::promise_type>;

// The engine's next-frame waits. Two lists take turns: one holds the tasks due in this
// frame's step, the other (`fileTo`) collects those due in the next. The step runs its list
// in place, and a task of that list that waits for the next frame again keeps its entry: the
// step's list becomes the next frame's, and what was filed into the other list meanwhile joins
// it after the step. The lists hold the tasks' promises, which lie in the coroutine frames the
// step resumes anyway.
struct NextFrameLists {
  std::uint32_t fileTo = 0;
  PromiseList list[2];
  std::uint64_t lastSeq[2] = {0, 0};     // the latest in start order filed so far
  std::uint32_t outOfOrder[2] = {0, 0};  // entries filed out of start order: sorted when 0
  std::uint32_t holes[2] = {0, 0};       // entries cleared since the list was last packed
};
}  // namespace detail

// A handle to a started task. Copyable; reads as not running once the task has ended or was
// stopped, and after its state has been released.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::weak_ptr<TaskState> s) : state_(std::move(s)) {}
  // True while the task can still resume.
  bool IsRunning() const;
  // Stops the task. No effect on a task that has ended. Safe to call from inside the task.
  void Stop();
  bool operator==(const TaskHandle& o) const {
    return !state_.owner_before(o.state_) && !o.state_.owner_before(state_);
  }
  explicit operator bool() const { return !state_.expired(); }

 private:
  friend struct WaitTask;
  std::weak_ptr<TaskState> state_;
};

// The engine's record of a started task. Internal: the scheduler files a suspended task in
// the one list of what it waits for (`where`, `slot`), so a frame touches only the tasks that
// are due, and stopping a task takes it out of that list at once.
struct TaskState {
  enum class Where : std::uint8_t {
    Nowhere,
    NextFrame,
    EndOfFrame,
    TimeHeap,
    Waiters,
    Ready,
    Pass,
    Late
  };
  // What every resume touches comes first, to share a cache line.
  std::coroutine_handle<FrameTask::promise_type> handle;
  std::uint64_t seq = 0;         // start order; due tasks resume in this order
  std::uint64_t dueFrame = 0;    // EndOfFrame
  std::uint32_t slot = 0;        // index in the list or heap named by `where` (NextFrame: the
                                 // promise holds it)
  Where where = Where::Nowhere;  // NextFrame also while it runs (see promise_type::slot)
  bool stopRequested = false;    // stopped while it ran: ends when it next suspends
  bool finished = false;
  bool resumed = false;  // resumed by Engine::Resume and not yet suspended again
  Engine* engine = nullptr;
  double dueTime = 0;
  Behaviour* owner = nullptr;      // valid while !finished: the owner stops its tasks when it goes
  TaskState* waitingOn = nullptr;  // Waiters: the task whose end this one waits for
  detail::TaskList waiters;        // tasks waiting for this one's end
};

namespace detail {
inline TaskState& StateOf(std::coroutine_handle<FrameTask::promise_type> h) {
  return *h.promise().state;
}
// Each of these takes the suspending task out of its next-frame list and files it in the
// list of what it waits for.
void SuspendSeconds(TaskState& s, double seconds);
void SuspendEndOfFrame(TaskState& s);
void SuspendTask(TaskState& s, const std::weak_ptr<TaskState>& other);
}  // namespace detail

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  // The task is in the next frame's list already, or keeps its entry in the step's list.
  void await_suspend(std::coroutine_handle<FrameTask::promise_type>) const noexcept {}
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  double seconds;
  explicit WaitSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) const {
    detail::SuspendSeconds(detail::StateOf(h), seconds);
  }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) const {
    detail::SuspendEndOfFrame(detail::StateOf(h));
  }
  void await_resume() const noexcept {}
};

struct WaitTask {
  TaskHandle task;
  explicit WaitTask(TaskHandle t) : task(std::move(t)) {}
  bool await_ready() const noexcept { return !task.IsRunning(); }
  void await_suspend(std::coroutine_handle<FrameTask::promise_type> h) const {
    detail::SuspendTask(detail::StateOf(h), task.state_);
  }
  void await_resume() const noexcept {}
};

namespace detail {
template <>
inline constexpr bool kFrameAwaitable<NextFrame> = true;
template <>
inline constexpr bool kFrameAwaitable<WaitSeconds> = true;
template <>
inline constexpr bool kFrameAwaitable<EndOfFrame> = true;
template <>
inline constexpr bool kFrameAwaitable<WaitTask> = true;
}  // namespace detail

}  // namespace tvar
