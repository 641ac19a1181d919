#pragma once
// Pointer events on UI elements: the pointer record and the handler interfaces.
//
// A component receives an event by deriving from a handler interface (as well as from its
// Reflected base). The event system delivers an event to the handlers on the object under
// the pointer or, when it has none, on its nearest ancestor that has one: every enabled,
// shown component of that object with the interface gets it. Enter and exit go to each
// object that the pointer enters or leaves, up to the common ancestor.
//
// Pointer records: one PointerEventData per held pointer (a finger, or the primary pointer
// when there are no touches), created when it goes down and brought up to date every frame
// while held: position, per-frame delta (zero in a frame without movement), in screen pixels
// with y up. Handlers get the live record; a handler that wants to read it in later frames
// keeps Share(), which goes on being updated until the pointer is released (and keeps its
// last values after that).

#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace tvar::ui {

class Graphic;

struct RaycastResult {
  Ref<SceneObject> gameObject;  // the topmost element under the point
  Ref<Graphic> graphic;         // the graphic that was hit
  Vec2 screenPosition;
  int depth = -1;  // draw order within all canvases: larger is nearer the top
  bool IsValid() const { return static_cast<bool>(gameObject); }
};

class PointerEventData : public std::enable_shared_from_this<PointerEventData> {
 public:
  int pointerId = 0;   // touch finger id; -1 for the primary pointer without touches
  Vec2 position;       // pixels, y up
  Vec2 delta;          // movement since the previous frame
  Vec2 pressPosition;  // where it went down

  RaycastResult pointerCurrentRaycast;  // what is under the pointer this frame
  RaycastResult pointerPressRaycast;    // what was under it when it went down
  Ref<SceneObject> pointerEnter;        // the element entered last (hovered)
  Ref<SceneObject> pointerPress;        // the object that took the press (down handler)
  Ref<SceneObject> rawPointerPress;     // the element hit at the press
  Ref<SceneObject> pointerDrag;         // the object that gets the drag
  std::vector<Ref<SceneObject>> hovered;

  bool eligibleForClick = false;  // cleared once the press turns into a drag of another object
  bool dragging = false;
  bool useDragThreshold = true;  // an InitializePotentialDrag handler may clear it
  bool held = false;             // down and not released

  bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
  // The topmost element under the pointer now, or null.
  SceneObject* CurrentRaycastObject() const { return pointerCurrentRaycast.gameObject.Get(); }
  std::shared_ptr<PointerEventData> Share() { return shared_from_this(); }
};

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
// Down and up on the same object, without the press having turned into another object's drag.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
// At the press, to the object that would be dragged (a scroll view stops its motion here).
class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
// The drag target is the nearest object with an IDragHandler above the pressed element. It
// gets OnDrag in every frame in which the pointer moves once the drag has begun (the pointer
// moved the drag threshold away from its press position).
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& eventData) = 0;
};

// Delivery helpers, also for code that sends events itself.
namespace events {

// Enabled, shown components of `object` with handler H.
template <class H>
std::vector<Ref<Component>> HandlersOn(const SceneObject* object) {
  std::vector<Ref<Component>> out;
  if (!object || !object->IsAlive() || !object->ActiveInHierarchy()) return out;
  for (auto& c : object->Components())
    if (c->IsAlive() && c->IsActiveAndEnabled() && c->template As<H>()) out.emplace_back(c.get());
  return out;
}

// The object itself or its nearest ancestor with a handler H, or null.
template <class H>
SceneObject* GetEventHandler(SceneObject* object) {
  for (SceneObject* o = object; o; o = o->Parent())
    if (!HandlersOn<H>(o).empty()) return o;
  return nullptr;
}

// Calls fn(handler) on every handler H of `object`. False when it has none.
template <class H, class F>
bool Execute(SceneObject* object, F&& fn) {
  auto handlers = HandlersOn<H>(object);
  for (auto& r : handlers)
    if (Component* c = r.Get(); c && c->IsActiveAndEnabled()) fn(*c->template As<H>());
  return !handlers.empty();
}

// Execute on the nearest object (itself or above) with a handler H; returns that object.
template <class H, class F>
SceneObject* ExecuteHierarchy(SceneObject* object, F&& fn) {
  SceneObject* target = GetEventHandler<H>(object);
  if (target) Execute<H>(target, fn);
  return target;
}

}  // namespace events

}  // namespace tvar::ui
