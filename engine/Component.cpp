/*
 * Holds the component code that depends on the owner or the engine: enable notifications,
 * operations called by name, and frame tasks. The engine is reached through the owner, so a
 * component without one gets no engine and cannot start tasks.
 */
#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

#include <atomic>

namespace tvar {

// Atomic because types may be asked about for the first time on different threads.
int detail::NextCastId() {
  static std::atomic<int> next{0};
  return next++;
}

Engine* Component::GetEngine() const {
  return owner_ ? owner_->GetEngine() : nullptr;
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (Engine* e = GetEngine()) {
    ++e->activationEpoch_;
    e->MarkLayoutChanged();
  }
  // On a hidden object only the flag changes here, with no callback.
  if (!IsAlive() || !created_ || !owner_->ActiveInHierarchy()) return;
  if (enabled && !enableNotified_) {
    // Set before the callback, so that disabling the component from inside OnEnable still delivers
    // OnDisable.
    enableNotified_ = true;
    OnEnable();
  } else if (!enabled && enableNotified_) {
    enableNotified_ = false;
    OnDisable();
  }
}

bool Component::IsActiveAndEnabled() const {
  return IsAlive() && enabled_ && owner_ && owner_->ActiveInHierarchy();
}

void Component::RemapRefs(const CloneMap& map) {
  for (auto& f : Type().fields)
    if (f.remap) f.remap(*this, map);
}

std::string Component::Invoke(std::string_view op, std::span<const Value> args) {
  const OpInfo* o = Type().FindOp(op);
  if (!o) return Type().name + " has no operation " + std::string(op);
  return o->call(*this, args);
}

TaskHandle Behaviour::StartTask(FrameTask task) {
  // The coroutine leaves task here, so each path below must destroy it or pass it to the engine.
  auto h = task.handle_;
  task.handle_ = nullptr;
  if (!h) return {};
  Engine* e = GetEngine();
  if (!e || !IsAlive() || !Owner()->ActiveInHierarchy()) {
    Log::Error("A frame task could not be started: " +
               (Owner() ? Owner()->Path() : std::string("(no object)")) + " is not shown");
    h.destroy();
    return {};
  }
  // Ended tasks are swept out once the list has doubled since the last sweep, so that a
  // behaviour starting many tasks pays a constant share per start.
  if (tasks_.size() >= 2 * tasksKept_ + 8) {
    std::erase_if(tasks_, [](auto& w) {
      auto s = w.lock();
      return !s || s->finished;
    });
    // If 5 tasks survive this sweep, the next one comes at 2 * 5 + 8 = 18 entries.
    tasksKept_ = tasks_.size();
  }
  return e->StartTask(*this, h.promise(), h);
}

void Behaviour::StopAllTasks() {
  // Walks a copy, since stopping a task may run code that changes tasks_.
  auto tasks = tasks_;
  for (auto& w : tasks)
    if (auto s = w.lock(); s && !s->finished) s->engine->StopTask(*s);
}

float Behaviour::DeltaTime() const {
  Engine* e = GetEngine();
  return e ? e->DeltaTime() : 0.0f;
}

}  // namespace tvar
