#pragma once
// Scene objects: a name, a shown flag, a parent and ordered children, a transform and
// components. "Shown" is the object's own flag (ActiveSelf); an object is active in the
// hierarchy when it and all its ancestors are shown and it lives in the engine's scene.
// Objects of a template (not in a scene) are never active and get no lifecycle calls.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace tvar {

class Engine;
class SceneObject;

enum class IncludeHidden { No, Yes };
enum class BroadcastMode { RequireReceiver, DontRequireReceiver };

// Local pose of an object relative to its parent, with world-space queries derived from the
// parent chain. Every query walks the chain; nothing is cached.
class Transform {
 public:
  Vec3 localPosition;
  Quat localRotation;
  Vec3 localScale = Vec3::One();

  Mat4 LocalToWorld() const;
  Vec3 Position() const;
  void SetPosition(Vec3 world);
  Quat Rotation() const;
  void SetRotation(Quat world);
  Vec3 LocalEulerAngles() const { return localRotation.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 deg) { localRotation = Quat::Euler(deg); }
  Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vec3 deg) { SetRotation(Quat::Euler(deg)); }
  Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
  Vec3 Up() const { return Rotation() * Vec3::Up(); }
  Vec3 Right() const { return Rotation() * Vec3::Right(); }
  // Product of the local scales up the chain (ignores rotation shear).
  Vec3 LossyScale() const;

 private:
  friend class SceneObject;
  SceneObject* owner_ = nullptr;
};

class SceneObject final : public Object {
 public:
  // A detached object: the root of a template. Scene objects are made by Engine::CreateObject.
  static std::unique_ptr<SceneObject> CreateTemplate(std::string name);
  ~SceneObject() override;

  Transform transform;

  const std::string& Name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  // Path from the root, "UI/Portrait/Title", for messages.
  std::string Path() const;

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  // Shows or hides this object. Hiding stops the frame tasks of every behaviour beneath it
  // and calls OnDisable; showing calls OnEnable on enabled components that became active.
  void SetActive(bool shown);

  SceneObject* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(size_t i) const { return children_[i].get(); }
  // The child at a slash-separated path of names below this object, or null.
  SceneObject* FindChild(std::string_view path) const;
  // A new shown child at the end of the children. In a scene this is Engine::CreateObject;
  // under a template the child is part of the template.
  SceneObject* CreateChild(std::string name);
  // Moves this object under parent (null: to the scene root), at the end of its children.
  // Objects cannot move between a scene and a template.
  void SetParent(SceneObject* parent, bool worldPositionStays = false);
  size_t SiblingIndex() const;
  void SetSiblingIndex(size_t index);

  Engine* GetEngine() const { return engine_; }
  // Survives scene loads. Only meaningful on a root object; on a child it marks its root.
  void KeepOnLoad();
  bool IsKeptOnLoad() const;

  template <class T, class... A>
  T* AddComponent(A&&... args);
  // Adds a component made elsewhere (the scene-data loader creates them by type name).
  Component* AddComponent(std::unique_ptr<Component> c);
  std::span<const std::unique_ptr<Component>> Components() const { return components_; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Depth-first pre-order over this object and its descendants; hidden ones (and what lies
  // beneath them) are skipped unless asked for.
  template <class T>
  T* GetComponentInChildren(IncludeHidden hidden = IncludeHidden::No) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(IncludeHidden hidden = IncludeHidden::No) const;

  // Calls the named operation on every behaviour of this object and its shown descendants,
  // in pre-order. Returns false when a receiver was required and none exists (logged as an
  // error), or when a receiver's call failed on its arguments (logged).
  bool Broadcast(std::string_view op, std::span<const Value> args = {},
                 BroadcastMode mode = BroadcastMode::DontRequireReceiver);

  // Deep copy of this hierarchy as a new template (detached), references remapped.
  std::unique_ptr<SceneObject> CloneHierarchy(CloneMap& map) const;

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  explicit SceneObject(std::string name) : name_(std::move(name)) { transform.owner_ = this; }

  void AttachComponent(std::unique_ptr<Component> c);
  void RefreshActive(bool parentActive);
  void CollectPreOrder(std::vector<SceneObject*>& out, IncludeHidden hidden) const;
  void SetEngineRecursive(Engine* e);

  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool keepOnLoad_ = false;
  SceneObject* parent_ = nullptr;
  Engine* engine_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// --- templates ---

template <class T, class... A>
T* SceneObject::AddComponent(A&&... args) {
  auto c = std::unique_ptr<T>(new T(std::forward<A>(args)...));
  T* raw = c.get();
  AttachComponent(std::move(c));
  return raw;
}

template <class T>
T* SceneObject::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = c->template As<T>(); t && c->IsAlive()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = c->template As<T>(); t && c->IsAlive()) out.push_back(t);
  return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(IncludeHidden hidden) const {
  std::vector<SceneObject*> objs;
  CollectPreOrder(objs, hidden);
  for (auto* o : objs)
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(IncludeHidden hidden) const {
  std::vector<SceneObject*> objs;
  CollectPreOrder(objs, hidden);
  std::vector<T*> out;
  for (auto* o : objs)
    for (T* t : o->GetComponents<T>())
      out.push_back(t);
  return out;
}

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

// Ref fields read from "@path" strings; a component Ref takes the first such component on the
// object at that path. Copies of templates move the Ref onto the copied target.
template <>
struct FieldCodec<Ref<SceneObject>> {
  static std::string Read(const Value& v, LoadContext& ctx, Ref<SceneObject>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return {};
    }
    if (!v.IsString()) return "expects an object path";
    SceneObject* o = ctx.ResolveObject(v.AsString());
    if (!o) return "no object at " + v.AsString();
    out = o;
    return {};
  }
  static void Remap(Ref<SceneObject>& r, const CloneMap& map) { r = map.Map(r.Get()); }
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static std::string Read(const Value& v, LoadContext& ctx, Ref<T>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return {};
    }
    if (!v.IsString()) return "expects an object path";
    SceneObject* o = ctx.ResolveObject(v.AsString());
    if (!o) return "no object at " + v.AsString();
    T* c = o->GetComponent<T>();
    if (!c) return "the object at " + v.AsString() + " has no component of the field's type";
    out = c;
    return {};
  }
  static void Remap(Ref<T>& r, const CloneMap& map) { r = map.Map(r.Get()); }
};

// An object template field: a path to a template ("templates/Card.json"), or a scene object
// path for a template authored inside the scene.
struct TemplateRef {
  const SceneObject* get() const { return tmpl; }
  explicit operator bool() const { return tmpl != nullptr; }
  const SceneObject* tmpl = nullptr;
};
template <>
struct FieldCodec<TemplateRef> {
  static std::string Read(const Value& v, LoadContext& ctx, TemplateRef& out) {
    if (v.IsNull()) {
      out.tmpl = nullptr;
      return {};
    }
    if (!v.IsString()) return "expects a template path";
    out.tmpl = ctx.ResolveTemplate(v.AsString());
    if (!out.tmpl) return "no template at " + v.AsString();
    return {};
  }
};

}  // namespace tvar
