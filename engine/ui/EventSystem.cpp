/*
 * Turns one frame of touch or primary-pointer input into enter, exit, down, drag, up and click
 * calls on scene objects. Process chooses the pointers and hands each to Step, which updates the
 * record, raycasts, and then runs press or hover, drag and release in that order. A record stays
 * in records_ from its press until Step sees its release and removes it, so loops over the records
 * that call Step walk a copy of the list.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/UiSystem.h"

namespace tvar::ui {

using namespace events;

void EventSystem::Describe(TypeTable<EventSystem>& t) {
  t.Name("EventSystem").Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
}

// An input given through SetInput wins over the engine's service. The result is null when neither
// exists, and Process then leaves the frame alone.
IInput* EventSystem::Input() const {
  if (*input_) return *input_;
  Engine* e = GetEngine();
  return e ? e->Service<IInput>() : nullptr;
}

std::shared_ptr<PointerEventData> EventSystem::FindPointer(int pointerId) const {
  for (auto& r : *records_)
    if (r->pointerId == pointerId) return r;
  return nullptr;
}

// Answers from the raycast stored by the pointer's last Step, without casting again; an id with no
// record gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  auto r = FindPointer(pointerId);
  return r && r->pointerCurrentRaycast.IsValid();
}

void EventSystem::OnEnable() {
  if (Engine* e = GetEngine()) UiSystem::Of(*e).RegisterEventSystem(this);
}

void EventSystem::OnDisable() {
  // Being destroyed: the records go without events, as the scene they point into is going.
  if (Owner()->IsAlive()) CancelAll();
  records_->clear();
  if (Engine* e = GetEngine())
    if (UiSystem* ui = UiSystem::Find(*e)) ui->UnregisterEventSystem(this);
}

// Step erases each released record from records_, so the loop needs its own copy. Passing the
// record's own position keeps the delta zero.
void EventSystem::CancelAll() {
  auto records = *records_;
  for (auto& r : records)
    Step(r, r->position, false, true, true);
}

EventSystem::Record EventSystem::NewRecord(int id, Vec2 position) {
  auto r = std::make_shared<PointerEventData>();
  r->pointerId = id;
  r->position = position;
  records_->push_back(r);
  return r;
}

// Compares the shared pointers and not the ids, so another record with the same pointerId would
// stay.
void EventSystem::Remove(const Record& rec) {
  std::erase_if(*records_, [&](auto& r) { return r == rec; });
}

void EventSystem::Process() {
  IInput* in = Input();
  Engine* e = GetEngine();
  if (!in || !e) return;
  const std::vector<Touch>& touches = in->Touches();
  // Keeps touch mode on for the frame in which the last finger vanishes from the input, so that
  // its record still reaches the release loop below.
  bool touchHeld =
      std::any_of(records_->begin(), records_->end(), [](auto& r) { return r->pointerId != -1; });
  if (!touches.empty() || touchHeld) {
    // Touch mode: a primary-pointer record left from before goes.
    if (auto m = FindPointer(-1)) Step(m, m->position, false, true, true);
    std::vector<int> seen;
    for (const Touch& t : touches) {
      seen.push_back(t.fingerId);
      bool pressed = t.phase == TouchPhase::Began;
      bool canceled = t.phase == TouchPhase::Canceled;
      bool released = t.phase == TouchPhase::Ended || canceled;
      Record rec = FindPointer(t.fingerId);
      if (pressed && rec) {  // a new press for an id still held: the old one is over
        Step(rec, rec->position, false, true, true);
        rec = nullptr;
      }
      if (!rec) {
        if (!pressed) continue;  // went down before we looked: never pressed on anything
        rec = NewRecord(t.fingerId, t.position);
      }
      Step(rec, t.position, pressed, released, canceled);
    }
    // Whatever was not reported this frame is released as canceled: with records 0 and 1 and only
    // finger 1 seen, record 0 goes without a click.
    auto records = *records_;
    for (auto& r : records)
      if (std::find(seen.begin(), seen.end(), r->pointerId) == seen.end())
        Step(r, r->position, false, true, true);
    return;
  }
  // Primary pointer (a mouse without touches).
  Vec2 pos = in->PointerPosition();
  bool down = in->PointerDown();
  bool up = in->PointerUp();
  bool held = in->PointerHeld();
  Record rec = FindPointer(-1);
  // A second down while the record is still held ends the old press first, so that one id never
  // has two records.
  if (down && rec) {
    Step(rec, rec->position, false, true, true);
    rec = nullptr;
  }
  if (down) rec = NewRecord(-1, pos);
  if (!rec) return;
  // A down and an up in the same frame go through one Step as both pressed and released, so a very
  // quick tap can still click.
  if (up || held || down)
    Step(rec, pos, down, up, false);
  else
    Step(rec, rec->position, false, true, true);  // released without an up we saw
}

// Runs one record through one frame. A canceled step skips hover changes and dragging, and goes to
// ProcessRelease for the up, end-drag and exit events.
void EventSystem::Step(const Record& rec, Vec2 position, bool pressed, bool released,
                       bool canceled) {
  PointerEventData& d = *rec;
  // Must come before the position is overwritten: from (100, 50) to (104, 53) the delta is (4, 3).
  // A press starts with none.
  d.delta = pressed ? Vec2{} : position - d.position;
  d.position = position;
  if (Engine* e = GetEngine()) d.pointerCurrentRaycast = UiSystem::Of(*e).Raycast(position);
  SceneObject* over = d.pointerCurrentRaycast.gameObject.Get();
  if (pressed)
    ProcessPress(d, over);
  else if (!canceled)
    HandleEnterExit(d, over);
  if (!canceled) ProcessDrag(d);
  if (released) {
    ProcessRelease(d, over, canceled);
    Remove(rec);
  }
}

void EventSystem::ProcessPress(PointerEventData& d, SceneObject* over) {
  d.held = true;
  d.eligibleForClick = true;
  d.dragging = false;
  // Set before OnInitializePotentialDrag is sent, so that a handler can clear it and have the drag
  // begin on the first movement.
  d.useDragThreshold = true;
  d.pressPosition = d.position;
  d.pointerPressRaycast = d.pointerCurrentRaycast;
  HandleEnterExit(d, over);
  SceneObject* press = ExecuteHierarchy<IPointerDownHandler>(
      over, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
  // Without this fallback an element that handles only clicks would leave pointerPress null, and
  // ProcessRelease would never click it.
  if (!press) press = GetEventHandler<IPointerClickHandler>(over);
  d.pointerPress = press;
  d.rawPointerPress = over;
  d.pointerDrag = GetEventHandler<IDragHandler>(over);
  if (SceneObject* drag = d.pointerDrag.Get())
    Execute<IInitializePotentialDragHandler>(
        drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

// Does nothing until the pointer moves and the press found a drag object. The frame that begins a
// drag also sends its first OnDrag.
void EventSystem::ProcessDrag(PointerEventData& d) {
  if (!d.held || !d.pointerDrag || !d.IsPointerMoving()) return;
  if (!d.dragging) {
    Vec2 moved = d.position - d.pressPosition;
    float threshold = static_cast<float>(pixelDragThreshold);
    // Compares squared lengths to avoid a root. With a threshold of 10, a move of (6, 7) gives 85
    // and waits, while (6, 8) gives 100 and begins the drag.
    if (d.useDragThreshold && Vec2::Dot(moved, moved) < threshold * threshold) return;
    Execute<IBeginDragHandler>(d.pointerDrag.Get(),
                               [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
    d.dragging = true;
  }
  // Takes the press away from an object that is not the one dragged. In later frames pointerPress
  // is already null, so no second OnPointerUp is sent.
  if (d.pointerPress != d.pointerDrag) {
    if (SceneObject* press = d.pointerPress.Get())
      Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
  }
  // Read from the Ref again, because the begin or up handlers may have destroyed the drag object.
  if (SceneObject* drag = d.pointerDrag.Get())
    Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
}

// The order is up, click, end of drag, then exits. Canceling suppresses only the click; a running
// drag still gets its OnEndDrag.
void EventSystem::ProcessRelease(PointerEventData& d, SceneObject* over, bool canceled) {
  Ref<SceneObject> press = d.pointerPress;
  if (SceneObject* p = press.Get())
    Execute<IPointerUpHandler>(p, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
  if (!canceled && d.eligibleForClick && press) {
    // Both ends are compared by their handler and not by the element hit, so pressing a button's
    // label and releasing on its background still clicks the button.
    SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(over);
    if (clickHandler && clickHandler == press.Get())
      Execute<IPointerClickHandler>(clickHandler,
                                    [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
  }
  if (d.dragging)
    if (SceneObject* drag = d.pointerDrag.Get())
      Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
  d.dragging = false;
  d.eligibleForClick = false;
  d.held = false;
  d.pointerPress = nullptr;
  d.rawPointerPress = nullptr;
  d.pointerDrag = nullptr;
  HandleEnterExit(d, nullptr);
}

namespace {
// Climbs from `of` to its root. An object counts as its own ancestor, and a null `of` gives false.
bool IsAncestorOrSelf(const SceneObject* a, const SceneObject* of) {
  for (const SceneObject* p = of; p; p = p->Parent())
    if (p == a) return true;
  return false;
}
// The nearest object at or above `a` that also holds `b`, or null when they lie in separate trees.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
  for (SceneObject* p = a; p; p = p->Parent())
    if (IsAncestorOrSelf(p, b)) return p;
  return nullptr;
}
}  // namespace

// Moves the hover from pointerEnter to newEnter. Going from Panel/A to Panel/B exits A and enters
// B, while Panel gets neither event because it is the common ancestor. A null newEnter exits
// everything hovered.
void EventSystem::HandleEnterExit(PointerEventData& d, SceneObject* newEnter) {
  if (!newEnter || !d.pointerEnter) {
    // The list is emptied before the exit handlers run, so the loop needs the copy.
    auto hovered = d.hovered;
    d.hovered.clear();
    for (auto& h : hovered)
      if (SceneObject* o = h.Get())
        Execute<IPointerExitHandler>(o, [&](IPointerExitHandler& x) { x.OnPointerExit(d); });
    if (!newEnter) {
      d.pointerEnter = nullptr;
      return;
    }
  }
  // When the old object is null, common stays null too and the whole chain up from newEnter is
  // entered.
  SceneObject* old = d.pointerEnter.Get();
  if (old == newEnter) return;
  SceneObject* common = old ? CommonRoot(old, newEnter) : nullptr;
  for (SceneObject* t = old; t && t != common; t = t->Parent()) {
    // Also drops entries whose objects are gone, which can no longer be matched by pointer.
    std::erase_if(d.hovered, [t](auto& r) { return r.Get() == t || !r; });
    if (t->IsAlive())
      Execute<IPointerExitHandler>(t, [&](IPointerExitHandler& x) { x.OnPointerExit(d); });
  }
  d.pointerEnter = newEnter;
  for (SceneObject* t = newEnter; t && t != common; t = t->Parent()) {
    // An enter handler may have destroyed an object further up, so the climb is checked at each
    // step.
    if (!t->IsAlive()) break;
    d.hovered.emplace_back(t);
    Execute<IPointerEnterHandler>(t, [&](IPointerEnterHandler& x) { x.OnPointerEnter(d); });
  }
}

}  // namespace tvar::ui
