#pragma once
// Components and behaviours: what lives on a scene object.
//
// Lifecycle, for components created by a scene load or an instantiation (a batch):
//   OnCreate for every component of the batch, in creation order, whether shown or not; then
//   OnEnable for those that are enabled on a shown object; OnStart once, in the frame's start
//   step, before the behaviour's first OnUpdate, once it is enabled and shown; OnUpdate each
//   frame while enabled and shown; OnDisable when it stops being enabled-and-shown; OnDestroy
//   when its object is destroyed. A component added at run time with AddComponent outside a
//   batch gets OnCreate (and OnEnable) inside that call.
//
// Every concrete component type derives through Reflected<Self, Base> and has a static
// Describe(TypeTable<Self>&) that names it and lists its fields and operations.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/FrameTask.h"
#include "engine/Ref.h"
#include "engine/TypeTable.h"

namespace tvar {

class Engine;
class SceneObject;

namespace detail {
// A small number per type that components are asked about (As<T>); the first 64 are memoised.
int NextCastId();
template <class T>
int CastId() {
  static const int id = NextCastId();
  return id;
}
}  // namespace detail

class Component : public Object {
 public:
  ~Component() override = default;

  // The scene object this component is on. Never null for a component that exists.
  SceneObject* Owner() const { return owner_; }
  // The engine of the owner, or null for a component of a template.
  Engine* GetEngine() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and the owner and all its ancestors shown, in a live scene.
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // This component as a T, or null: a dynamic_cast whose answer each component remembers, so
  // that the walks of every frame (layouts, draw lists, hit tests) do not pay for one each
  // time. Thread: whoever owns the component at the time (one thread at a time).
  template <class T>
  T* As() {
    const int id = detail::CastId<T>();
    if (id >= 64) return dynamic_cast<T*>(this);
    const std::uint64_t bit = std::uint64_t{1} << id;
    if (!(castKnown_ & bit)) {
      castKnown_ |= bit;
      if (dynamic_cast<T*>(this)) castIs_ |= bit;
    }
    if (!(castIs_ & bit)) return nullptr;
    if constexpr (std::is_base_of_v<Component, T>)
      return static_cast<T*>(this);
    else
      return dynamic_cast<T*>(this);  // an interface beside Component: only when it is one
  }
  template <class T>
  const T* As() const {
    return const_cast<Component*>(this)->As<T>();
  }

  virtual const TypeInfo& Type() const = 0;
  virtual std::unique_ptr<Component> Clone() const = 0;
  // Moves references into a copied hierarchy onto the copies. The default walks the fields of
  // the type table; components with references outside it override and call the base.
  virtual void RemapRefs(const CloneMap& map);

  // Calls the named operation of this component's type table. Empty string on success.
  std::string Invoke(std::string_view op, std::span<const Value> args = {});

 protected:
  Component() = default;
  Component(const Component&) = default;

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class Engine;
  // Whether this is a behaviour whose type has an OnUpdate of its own; the engine's update
  // step visits only those. Given by Reflected.
  virtual bool HasOwnUpdate() const { return false; }

  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enableNotified_ = false;               // OnEnable delivered and OnDisable not yet
  std::uint64_t castKnown_ = 0, castIs_ = 0;  // As<T>'s answers, one bit per CastId
};

class Behaviour : public Component {
 public:
  // Starts a frame task owned by this behaviour; its first step runs inside this call.
  // Starting a task on a behaviour that is not shown logs an error and returns a handle that
  // is not running, as the task could never resume.
  TaskHandle StartTask(FrameTask task);
  // Stops every task this behaviour started.
  void StopAllTasks();
  // The duration of the last frame in seconds (scaled frame time); 0 outside a live scene.
  float DeltaTime() const;

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour& o) : Component(o) {}  // tasks and start state are not copied

  virtual void OnStart() {}
  virtual void OnUpdate() {}

 private:
  friend class Engine;
  friend class SceneObject;
  // A behaviour that did not come through Reflected may have an update of its own.
  bool HasOwnUpdate() const override { return true; }

  bool started_ = false;
  std::vector<std::weak_ptr<TaskState>> tasks_;
  size_t tasksKept_ = 0;  // tasks_.size() after its last sweep of ended tasks
};

namespace detail {
// Whether behaviour type T (or a class between it and Behaviour) overrides OnUpdate. Naming
// the member from a class derived from T sees a protected override; the member pointer's class
// is the class that declared the OnUpdate that T's objects run. T must not be final.
template <class T>
struct UpdateProbe : T {
  static constexpr bool kOwnUpdate =
      !std::is_same_v<decltype(&UpdateProbe::OnUpdate), void (Behaviour::*)()>;
};
}  // namespace detail

// CRTP base that gives a concrete type its table, its copy and whether it has an each-frame
// step. A type derived from a concrete component type derives through Reflected again.
template <class Self, class Base = Behaviour>
class Reflected : public Base {
 public:
  const TypeInfo& Type() const override { return TypeOf<Self>(); }
  std::unique_ptr<Component> Clone() const override {
    return std::unique_ptr<Component>(new Self(static_cast<const Self&>(*this)));
  }

 protected:
  using Base::Base;

 private:
  bool HasOwnUpdate() const override {
    if constexpr (std::is_base_of_v<Behaviour, Self>)
      return detail::UpdateProbe<Self>::kOwnUpdate;
    else
      return false;
  }
};

}  // namespace tvar
