#pragma once
// Events of UI elements (a button's click, a dropdown's value change) with two kinds of
// listeners:
// - listeners added by code (AddListener): std::function, belong to this instance. A copy of
//   the element (template instantiation) starts without them, and RemoveAllListeners removes
//   only these;
// - listeners from scene data ("persistent" calls): {"target": "@UI/Portrait/Main",
//   "call": "ButtonTap", "args": [2]}. The call names an operation of the type table of a
//   behaviour on the target object. Without "args" the event's own arguments are passed
//   (a dropdown's new value). They are copied with the element, the target moved onto the
//   copy when it lies inside the copied hierarchy, and RemoveAllListeners keeps them.
//
// Invoke calls the persistent calls first, in authored order, then the code listeners in the
// order they were added. A listener may add or remove listeners while the event runs; the
// change applies from the next Invoke. A persistent call that cannot be made (target gone, no
// such operation, wrong arguments) is logged and the others still run.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Value.h"
#include "engine/ui/Transient.h"

namespace tvar::ui {

struct PersistentCall {
  Ref<SceneObject> target;
  std::string call;
  std::vector<Value> args;
  bool hasArgs = false;  // false: the event's own arguments are passed
};

namespace detail {
// Makes one persistent call; logs and returns false when it cannot be made.
bool InvokePersistent(const PersistentCall& pc, std::span<const Value> eventArgs);
}  // namespace detail

using ListenerId = int;

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId AddListener(Listener fn) {
    ListenerId id = ++runtime_->nextId;
    runtime_->entries.push_back(std::make_shared<Entry>(Entry{id, std::move(fn)}));
    return id;
  }
  void RemoveListener(ListenerId id) {
    std::erase_if(runtime_->entries, [id](auto& e) { return e->id == id; });
  }
  // Removes the listeners added by code; persistent calls from scene data stay.
  void RemoveAllListeners() { runtime_->entries.clear(); }
  size_t ListenerCount() const { return runtime_->entries.size(); }
  size_t PersistentCount() const { return persistent.size(); }

  void Invoke(Args... args) {
    if (!persistent.empty()) {
      std::vector<Value> values{Value(args)...};
      std::vector<PersistentCall> calls = persistent;  // a call may edit the list
      for (auto& pc : calls)
        detail::InvokePersistent(pc, values);
    }
    auto entries = runtime_->entries;  // snapshot: edits apply from the next Invoke
    for (auto& e : entries)
      e->fn(args...);
  }

  std::vector<PersistentCall> persistent;

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
  };
  struct Runtime {
    std::vector<std::shared_ptr<Entry>> entries;
    ListenerId nextId = 0;
  };
  Transient<Runtime> runtime_;
};

}  // namespace tvar::ui

namespace tvar {

template <>
struct FieldCodec<ui::PersistentCall> {
  static std::string Read(const Value& v, LoadContext& ctx, ui::PersistentCall& out) {
    if (!v.IsObject()) return "expects a listener {\"target\": \"@path\", \"call\": name}";
    const Value* target = v.Find("target");
    const Value* call = v.Find("call");
    const Value* args = v.Find("args");
    if (!target || !call) return "expects a listener {\"target\": \"@path\", \"call\": name}";
    for (auto& [k, unused] : v.AsObject())
      if (k != "target" && k != "call" && k != "args") return "listener has an unknown key " + k;
    if (!call->IsString() || call->AsString().empty()) return "listener call expects a name";
    ui::PersistentCall pc;
    if (std::string err = FieldCodec<Ref<SceneObject>>::Read(*target, ctx, pc.target); !err.empty())
      return "listener target " + err;
    if (!pc.target) return "listener target expects an object path";
    pc.call = call->AsString();
    if (args) {
      if (!args->IsArray()) return "listener args expects an array";
      pc.args = args->AsArray();
      pc.hasArgs = true;
    }
    out = std::move(pc);
    return {};
  }
  static void Remap(ui::PersistentCall& pc, const CloneMap& map) {
    FieldCodec<Ref<SceneObject>>::Remap(pc.target, map);
  }
};

// An event field reads an array of listeners; they replace the persistent calls.
template <class... A>
struct FieldCodec<ui::UIEvent<A...>> {
  static std::string Read(const Value& v, LoadContext& ctx, ui::UIEvent<A...>& out) {
    return FieldCodec<std::vector<ui::PersistentCall>>::Read(v, ctx, out.persistent);
  }
  static void Remap(ui::UIEvent<A...>& e, const CloneMap& map) {
    FieldCodec<std::vector<ui::PersistentCall>>::Remap(e.persistent, map);
  }
};

}  // namespace tvar
