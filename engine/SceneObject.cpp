/*
 * Implements the object tree: world poses worked out by walking parents, activation pushed down to
 * components, and hierarchy edits that move ownership between child lists and the engine's root
 * list. Parents own children through unique_ptr, while parent_ is a plain back pointer. SetActive
 * and SetParent both end in RefreshActive, which calls component callbacks, so the tree edits are
 * finished before it runs. Without an engine, objects form a template: CreateChild and
 * CloneHierarchy work there, but nothing becomes active.
 */
#include "engine/SceneObject.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace tvar {

// --- Transform ---

Mat4 Transform::LocalToWorld() const {
  Mat4 local = Mat4::TRS(localPosition, localRotation, localScale);
  // The parent matrix goes on the left, so the local pose applies first. With an unrotated,
  // unscaled parent at (10,0,0), local position (1,2,0) ends at (11,2,0).
  if (owner_ && owner_->parent_) return owner_->parent_->transform.LocalToWorld() * local;
  return local;
}

Vec3 Transform::Position() const { return LocalToWorld().MultiplyPoint({0, 0, 0}); }

void Transform::SetPosition(Vec3 world) {
  if (owner_ && owner_->parent_)
    localPosition = owner_->parent_->transform.LocalToWorld().Inverse().MultiplyPoint(world);
  else
    localPosition = world;
}

Quat Transform::Rotation() const {
  if (owner_ && owner_->parent_) return owner_->parent_->transform.Rotation() * localRotation;
  return localRotation;
}

void Transform::SetRotation(Quat world) {
  if (owner_ && owner_->parent_)
    localRotation = (owner_->parent_->transform.Rotation().Conjugate() * world).Normalized();
  else
    localRotation = world;
}

Vec3 Transform::LossyScale() const {
  Vec3 s = localScale;
  for (SceneObject* p = owner_ ? owner_->parent_ : nullptr; p; p = p->parent_)
    s = Vec3::Scale(s, p->transform.localScale);
  return s;
}

// --- SceneObject ---

std::unique_ptr<SceneObject> SceneObject::CreateTemplate(std::string name) {
  return std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
}

SceneObject::~SceneObject() = default;

std::string SceneObject::Path() const {
  std::string p = name_;
  // Prepends ancestors while climbing: "Title", then "Portrait/Title", then "UI/Portrait/Title".
  for (SceneObject* a = parent_; a; a = a->parent_) p = a->name_ + "/" + p;
  return p;
}

void SceneObject::SetActive(bool shown) {
  if (!IsAlive() || activeSelf_ == shown) return;
  activeSelf_ = shown;
  if (engine_) engine_->MarkLayoutChanged();
  // A root has no parent flag to consult, so being in a scene counts as an active parent.
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : engine_ != nullptr;
  RefreshActive(parentActive);
}

void SceneObject::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_ && engine_ != nullptr && IsAlive();
  // Descendants depend on this object only through this flag, so when it is unchanged the whole
  // subtree can be skipped.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (engine_) ++engine_->activationEpoch_;
  // Callbacks may show, hide or destroy anything: work on handles taken before the calls.
  std::vector<Ref<Component>> comps;
  comps.reserve(components_.size());
  for (auto& c : components_) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.Get();
    if (!c) continue;
    if (!now) {
      if (c->enableNotified_) {
        // Cleared before the call, so a nested refresh from inside OnDisable cannot notify the
        // component twice. The flag also pairs each OnDisable here with an earlier enable.
        c->enableNotified_ = false;
        c->OnDisable();
      }
      if (auto* b = c->As<Behaviour>()) b->StopAllTasks();
    } else if (c->created_ && c->enabled_ && !c->enableNotified_ && activeInHierarchy_) {
      c->enableNotified_ = true;
      c->OnEnable();
    }
  }
  std::vector<Ref<SceneObject>> kids;
  kids.reserve(children_.size());
  for (auto& ch : children_) kids.emplace_back(ch.get());
  // Children get the current flag rather than now, which callbacks may have made stale; a child
  // that was moved elsewhere is skipped.
  for (auto& k : kids)
    if (SceneObject* ch = k.Get(); ch && ch->parent_ == this) ch->RefreshActive(activeInHierarchy_);
}

// Takes the first living child with each name and never backtracks to a later namesake. Empty
// parts are skipped, so "A//B" equals "A/B", and an empty path returns this object.
SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const SceneObject* next = nullptr;
    for (auto& ch : cur->children_)
      if (ch->IsAlive() && ch->name_ == part) {
        next = ch.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<SceneObject*>(cur);
}

SceneObject* SceneObject::CreateChild(std::string name) {
  if (engine_) return engine_->CreateObject(std::move(name), this);
  auto child = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
  child->parent_ = this;
  SceneObject* raw = child.get();
  children_.push_back(std::move(child));
  return raw;
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  if (!IsAlive() || parent == parent_) return;
  // Two template objects both have a null engine and pass this test, so moves between templates
  // are allowed.
  if (parent && parent->engine_ != engine_) {
    Log::Error("SetParent: " + Path() + " and " + parent->Path() + " are not in the same scene");
    return;
  }
  // Moving under a descendant would create an ownership cycle cut off from any root.
  for (SceneObject* a = parent; a; a = a->parent_)
    if (a == this) {
      Log::Error("SetParent: " + Path() + " cannot move under its own descendant");
      return;
    }
  if (!parent_ && !engine_) {
    Log::Error("SetParent: the template root " + name_ + " has no owner to move from");
    return;
  }
  // World values must be read before parent_ changes, since they are computed through the parent
  // chain.
  Vec3 worldPos = transform.Position();
  Quat worldRot = transform.Rotation();
  Vec3 worldScale = transform.LossyScale();

  auto& from = parent_ ? parent_->children_ : engine_->roots_;
  auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
  // Holds ownership while the object is in neither list; the emptied slot is then erased without
  // destroying it.
  std::unique_ptr<SceneObject> self = std::move(*it);
  from.erase(it);
  parent_ = parent;
  auto& to = parent ? parent->children_ : engine_->roots_;
  to.push_back(std::move(self));
  if (engine_) engine_->MarkLayoutChanged();

  if (worldPositionStays) {
    transform.SetPosition(worldPos);
    transform.SetRotation(worldRot);
    Vec3 ps = parent ? parent->transform.LossyScale() : Vec3::One();
    // Divides out the new parent's scale per axis: world scale 6 under parent scale 2 gives local
    // 3. A zero parent axis gives 0 instead of a division by zero.
    transform.localScale = {ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                            ps.z != 0 ? worldScale.z / ps.z : 0};
  }
  // Runs last, so callbacks see the final parent and pose.
  RefreshActive(parent ? parent->activeInHierarchy_ : engine_ != nullptr);
}

size_t SceneObject::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : engine_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

void SceneObject::SetSiblingIndex(size_t index) {
  // A template root belongs to no sibling list.
  if (!parent_ && !engine_) return;
  auto& list = parent_ ? parent_->children_ : engine_->roots_;
  size_t cur = SiblingIndex();
  // The list holds at least this object, so size() - 1 cannot wrap. The index is the final
  // position: moving A to 2 in [A,B,C] leaves [B,C] after the erase, then [B,C,A].
  index = std::min(index, list.size() - 1);
  if (index == cur) return;
  if (engine_) engine_->MarkLayoutChanged();
  auto self = std::move(list[cur]);
  list.erase(list.begin() + static_cast<long>(cur));
  list.insert(list.begin() + static_cast<long>(index), std::move(self));
}

void SceneObject::KeepOnLoad() {
  SceneObject* root = this;
  while (root->parent_) root = root->parent_;
  root->keepOnLoad_ = true;
}

bool SceneObject::IsKeptOnLoad() const {
  const SceneObject* root = this;
  while (root->parent_) root = root->parent_;
  return root->keepOnLoad_;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  AttachComponent(std::move(c));
  return raw;
}

void SceneObject::AttachComponent(std::unique_ptr<Component> c) {
  // The owner is set before the engine hears of the component.
  c->owner_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  if (engine_) engine_->OnComponentAttached(raw);
}

void SceneObject::CollectPreOrder(std::vector<SceneObject*>& out, IncludeHidden hidden) const {
  if (!IsAlive()) return;
  // Template objects are never active, so IncludeHidden::No collects nothing from them.
  if (hidden == IncludeHidden::No && !activeInHierarchy_) return;
  out.push_back(const_cast<SceneObject*>(this));
  for (auto& ch : children_) ch->CollectPreOrder(out, hidden);
}

bool SceneObject::Broadcast(std::string_view op, std::span<const Value> args, BroadcastMode mode) {
  std::vector<SceneObject*> objs;
  CollectPreOrder(objs, IncludeHidden::No);
  // Receivers are fixed before the first call and held as Refs, because an operation may destroy
  // or hide later ones. Those are skipped below without counting as failures.
  std::vector<Ref<Component>> targets;
  for (auto* o : objs)
    for (auto& c : o->components_)
      if (c->IsAlive() && c->Type().FindOp(op)) targets.emplace_back(c.get());
  if (targets.empty()) {
    if (mode == BroadcastMode::RequireReceiver) {
      Log::Error("Broadcast " + std::string(op) + " has no receiver under " + Path());
      return false;
    }
    return true;
  }
  bool ok = true;
  for (auto& t : targets) {
    Component* c = t.Get();
    if (!c || !c->Owner()->ActiveInHierarchy()) continue;
    std::string err = c->Invoke(op, args);
    if (!err.empty()) {
      Log::Error("Broadcast " + std::string(op) + " to " + c->Type().name + " on " +
                 c->Owner()->Path() + ": " + err);
      ok = false;
    }
  }
  return ok;
}

namespace {
void CloneInto(const SceneObject& from, SceneObject& to, CloneMap& map,
               std::vector<Component*>& made);
}

std::unique_ptr<SceneObject> SceneObject::CloneHierarchy(CloneMap& map) const {
  auto copy = CreateTemplate(name_);
  std::vector<Component*> made;
  CloneInto(*this, *copy, map, made);
  // Remapping waits until the whole tree is copied, so references to objects cloned later are
  // found in the map.
  for (Component* c : made) c->RemapRefs(map);
  return copy;
}

// Changes only the engine pointers; activation flags stay as they are until RefreshActive runs.
void SceneObject::SetEngineRecursive(Engine* e) {
  engine_ = e;
  for (auto& ch : children_) ch->SetEngineRecursive(e);
}

namespace {
void CloneInto(const SceneObject& from, SceneObject& to, CloneMap& map,
               std::vector<Component*>& made) {
  map.Add(&from, &to);
  // The copy has no engine yet, so this only stores the flag and triggers no callbacks.
  to.SetActive(from.ActiveSelf());
  to.transform.localPosition = from.transform.localPosition;
  to.transform.localRotation = from.transform.localRotation;
  to.transform.localScale = from.transform.localScale;
  for (auto& c : from.Components()) {
    if (!c->IsAlive()) continue;
    std::unique_ptr<Component> cc = c->Clone();
    map.Add(c.get(), cc.get());
    made.push_back(cc.get());
    to.AddComponent(std::move(cc));
  }
  for (size_t i = 0; i < from.ChildCount(); ++i) {
    const SceneObject* ch = from.Child(i);
    if (!ch->IsAlive()) continue;
    SceneObject* cc = to.CreateChild(ch->Name());
    CloneInto(*ch, *cc, map, made);
  }
}
}  // namespace

}  // namespace tvar
