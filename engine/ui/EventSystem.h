#pragma once
// The pointer-event system: each frame, in the engine's event step (see UiSystem.h), turns
// the input of the frame into pointer events on UI elements.
//
// Pointers: the touches of IInput, by finger id; when there are no touches (and none is
// held), the primary pointer as pointer id -1. A record exists while its pointer is held
// (PointerEvents.h). A touch that disappears without an Ended phase, a Canceled touch, and
// every held pointer when the event system is disabled, are released without a click.
//
// Per pointer and frame:
// - press: pressPosition is set, enter events go to the newly hovered objects, then
//   OnPointerDown to the nearest object with a down handler above the hit element; without
//   one, the nearest click handler becomes the press object. The nearest drag handler becomes
//   the drag object and gets OnInitializePotentialDrag.
// - while held: enter and exit as the element under the pointer changes; a held pointer that
//   moves off an element gets exits for it and its ancestors up to the common ancestor with
//   the new element.
// - drag: once the pointer has moved pixelDragThreshold pixels from its press position, the
//   drag object gets OnBeginDrag, and then OnDrag in every frame in which the pointer moves.
//   If the drag object is not the press object (a button inside a scroll view), the press
//   object gets OnPointerUp at that moment and the press can no longer click.
// - release: OnPointerUp to the press object; OnPointerClick to it when it is also the
//   nearest click handler above the element now under the pointer and the press is still
//   eligible; OnEndDrag to the drag object if dragging; exits to everything still hovered.
// Hidden elements and disabled graphics take no hits; a raycast target over others takes the
// hit even without handlers (an overlay blocks what lies under it). Handlers may show, hide,
// create or destroy anything; the records hold Refs.

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Transient.h"
#include "platform/Input.h"

namespace tvar::ui {

class EventSystem : public Reflected<EventSystem, Behaviour> {
 public:
  static void Describe(TypeTable<EventSystem>& t);

  // Pixels a pointer must move from its press position before a drag begins.
  int pixelDragThreshold = 10;

  // The input to read; without one, the engine's IInput service.
  void SetInput(IInput* input) { *input_ = input; }
  IInput* Input() const;

  // Runs one frame of pointer processing. Called by the UI runtime's event-step hook.
  void Process();

  // Records of the held pointers, in the order they went down.
  const std::vector<std::shared_ptr<PointerEventData>>& Pointers() const { return *records_; }
  std::shared_ptr<PointerEventData> FindPointer(int pointerId) const;
  // Whether a held pointer is over a raycast target.
  bool IsPointerOverGameObject(int pointerId) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  using Record = std::shared_ptr<PointerEventData>;
  Record NewRecord(int id, Vec2 position);
  void Step(const Record& rec, Vec2 position, bool pressed, bool released, bool canceled);
  void ProcessPress(PointerEventData& d, SceneObject* over);
  void ProcessDrag(PointerEventData& d);
  void ProcessRelease(PointerEventData& d, SceneObject* over, bool canceled);
  void HandleEnterExit(PointerEventData& d, SceneObject* newEnter);
  void Remove(const Record& rec);
  void CancelAll();

  Transient<IInput*> input_;
  Transient<std::vector<Record>> records_;
};

}  // namespace tvar::ui
