/*
 * Carries out one listener from scene data: it resolves the target object, picks a component whose
 * type has the operation and invokes it. Failures are logged and returned as false, so the caller
 * can go on with the next listener.
 */
#include "engine/ui/UIEvent.h"

#include "engine/Component.h"
#include "engine/Log.h"

namespace tvar::ui::detail {

bool InvokePersistent(const PersistentCall& pc, std::span<const Value> eventArgs) {
  SceneObject* target = pc.target.Get();
  if (!target) {
    Log::Error("UI listener " + pc.call + ": its target object is gone");
    return false;
  }
  // The first behaviour with the operation; a plain component when no behaviour has it.
  Component* receiver = nullptr;
  for (auto& c : target->Components()) {
    if (!c->IsAlive() || !c->Type().FindOp(pc.call)) continue;
    if (dynamic_cast<Behaviour*>(c.get())) {
      receiver = c.get();
      break;
    }
    if (!receiver) receiver = c.get();
  }
  if (!receiver) {
    Log::Error("UI listener " + pc.call + ": no behaviour on " + target->Path() +
               " has that operation");
    return false;
  }
  // The flag decides, not emptiness: an authored empty "args" array passes no arguments instead of
  // the event's own.
  std::span<const Value> args = pc.hasArgs ? std::span<const Value>(pc.args) : eventArgs;
  std::string err = receiver->Invoke(pc.call, args);
  if (!err.empty()) {
    Log::Error("UI listener " + pc.call + " on " + target->Path() + ": " + err);
    return false;
  }
  return true;
}

}  // namespace tvar::ui::detail
