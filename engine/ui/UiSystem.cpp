/*
 * Keeps one UI runtime per engine as a service and drives it from the event step: canvases are
 * sized and laid out, then the current event system handles input against those rectangles.
 * RebuildLayout skips work through a record of settled roots and measured texts, valid for a
 * single layout revision and dropped as a whole by Unsettle. Raycasts walk RootCanvases with
 * ForEachElement, the draw order, and reverse the hits; they call no layout pass, so callers that
 * changed the layout update first.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <memory>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"

namespace tvar::ui {

UiSystem& UiSystem::Of(Engine& engine) {
  if (UiSystem* ui = engine.Service<UiSystem>()) return *ui;
  auto ui = std::make_shared<UiSystem>(engine);
  engine.SetService<UiSystem>(ui);
  // The service is already stored here, so a runtime first needed in the event step still exists
  // but has no hook, and later calls return it without adding one.
  if (engine.Phase() == FramePhase::Events) {
    Log::Error("UI: the UI runtime was first needed inside the event step; install it at start-up");
  } else {
    UiSystem* raw = ui.get();
    // The hook holds a bare pointer; the runtime must stay alive as long as the engine can run it.
    engine.AddEventHook([raw] { raw->EventStep(); });
  }
  return *ui;
}

UiSystem* UiSystem::Find(const Engine& engine) {
  return engine.Service<UiSystem>();
}

namespace {
void CollectRootCanvases(SceneObject* o, std::vector<Canvas*>& out) {
  if (!o->IsAlive() || !o->ActiveInHierarchy()) return;
  if (Canvas* c = o->GetComponent<Canvas>()) {
    // Nested canvases are parts of this one.
    if (c->IsActiveAndEnabled()) out.push_back(c);
    // The descent ends here even when the canvas is disabled, so canvases nested under a disabled
    // one are not collected.
    return;
  }
  for (size_t i = 0; i < o->ChildCount(); ++i)
    CollectRootCanvases(o->Child(i), out);
}
}  // namespace

std::vector<Canvas*> UiSystem::RootCanvases() const {
  std::vector<Canvas*> out;
  for (size_t i = 0; i < engine_.RootCount(); ++i)
    CollectRootCanvases(engine_.Root(i), out);
  // Stability keeps hierarchy order among equals: A, B, C with orders 1, 0, 1 become B, A, C.
  std::stable_sort(out.begin(), out.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void UiSystem::UpdateCanvases() {
  for (Canvas* c : RootCanvases())
    RebuildLayout(*c->Owner());
}

void UiSystem::RebuildLayout(SceneObject& root) {
  if (!root.IsAlive() || !root.ActiveInHierarchy()) return;
  // The display's size and orientation reach the layouts through the canvas's rectangle.
  if (Canvas* c = Canvas::RootCanvasOf(&root)) c->UpdateRect();
  if (IsSettled(root)) return;
  // Read after IsSettled, which may itself mark the layout as changed; an earlier reading would
  // blame this pass for that change.
  const std::uint64_t before = engine_.LayoutRevision();
  ++layoutPasses_;
  RunLayoutGroups(root);
  // A pass that moved nothing is where the next pass would land too.
  if (engine_.LayoutRevision() == before) settled_.emplace_back(&root);
}

// Revision() stands for the string. A new field that affects a text's size must be added here, or
// changing it would leave roots settled.
UiSystem::TextInputs UiSystem::InputsOf(const Text& text) {
  return {text.Revision(), text.fontSize, text.lineSpacing,
          text.bold,       text.richText, text.horizontalOverflow == HorizontalWrapMode::Wrap};
}

void UiSystem::NoteMeasuredText(const Text& text) {
  if (measuredSet_.insert(&text).second)
    measured_.push_back({Ref<Text>(const_cast<Text*>(&text)), InputsOf(text)});
}

void UiSystem::Unsettle() {
  settled_.clear();
  measured_.clear();
  // Cleared together with the list, since an address left in the set would keep that text from
  // being recorded again.
  measuredSet_.clear();
  settledRevision_ = engine_.LayoutRevision();
}

bool UiSystem::IsSettled(const SceneObject& root) {
  if (settledRevision_ != engine_.LayoutRevision()) {
    Unsettle();
    return false;
  }
  for (const MeasuredText& m : measured_) {
    const Text* t = m.text.Get();
    if (!t || InputsOf(*t) != m.inputs) {
      // Marked before Unsettle, so the revision stored there already includes this change.
      engine_.MarkLayoutChanged();
      Unsettle();
      return false;
    }
  }
  // A settled root covers its whole subtree, so root's ancestors count too; a dead reference
  // matches nothing because p is never null here.
  for (const Ref<SceneObject>& r : settled_)
    for (const SceneObject* p = &root; p; p = p->Parent())
      if (p == r.Get()) return true;
  return false;
}

namespace {
void Walk(SceneObject* o, const Rect& parentWorld, bool clipped, const Rect& clip, float scale,
          const std::function<void(const ElementVisit&)>& fn, bool isRoot) {
  if (!o->IsAlive() || !o->ActiveInHierarchy()) return;
  UIRect* r = o->GetComponent<UIRect>();
  Rect world = parentWorld;
  if (isRoot)
    world = r ? r->WorldRect() : parentWorld;
  else if (r)
    world = r->ComputeWorldRect(parentWorld);
  Rect screen = world.Scaled(scale);
  if (RectMask2D* m = o->GetComponent<RectMask2D>(); m && m->IsActiveAndEnabled()) {
    // Nested masks intersect: spans 0 to 100 and 50 to 150 leave 50 to 100. The mask's own
    // graphics are clipped by it as well.
    Rect c = clipped ? clip.Intersect(screen) : screen;
    fn({o, r, screen, true, c, scale});
    for (size_t i = 0; i < o->ChildCount(); ++i)
      Walk(o->Child(i), world, true, c, scale, fn, false);
    return;
  }
  fn({o, r, screen, clipped, clip, scale});
  for (size_t i = 0; i < o->ChildCount(); ++i)
    Walk(o->Child(i), world, clipped, clip, scale, fn, false);
}
}  // namespace

void ForEachElement(Canvas& canvas, const std::function<void(const ElementVisit&)>& fn) {
  Vec2 size = canvas.Size();
  Walk(canvas.Owner(), Rect{0, 0, size.x, size.y}, false, Rect{}, canvas.ScaleFactor(), fn, true);
}

void UiSystem::RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out) const {
  out.clear();
  int depth = 0;
  for (Canvas* c : RootCanvases()) {
    ForEachElement(*c, [&](const ElementVisit& v) {
      for (auto& comp : v.object->Components()) {
        auto* g = comp->As<Graphic>();
        if (!g || !comp->IsAlive()) continue;
        if (!g->IsActiveAndEnabled()) continue;
        // Counted before the target and hit tests, so depth is the place among all enabled
        // graphics across the canvases: if the second of three is no target, the others keep 1 and
        // 3.
        ++depth;
        if (!g->IsRaycastTarget() || !v.rect) continue;
        if (!v.screenRect.Contains(screenPoint)) continue;
        if (v.clipped && !v.clip.Contains(screenPoint)) continue;
        out.push_back({Ref<SceneObject>(v.object), Ref<Graphic>(g), screenPoint, depth});
      }
    });
  }
  std::reverse(out.begin(), out.end());
}

RaycastResult UiSystem::Raycast(Vec2 screenPoint) const {
  std::vector<RaycastResult> all;
  RaycastAll(screenPoint, all);
  return all.empty() ? RaycastResult{} : all.front();
}

EventSystem* UiSystem::CurrentEventSystem() const {
  for (auto& r : eventSystems_)
    if (EventSystem* es = r.Get(); es && es->IsActiveAndEnabled()) return es;
  return nullptr;
}

void UiSystem::RegisterEventSystem(EventSystem* es) {
  std::erase_if(eventSystems_, [](auto& r) { return !r; });
  for (auto& r : eventSystems_)
    if (r.Get() == es) return;
  eventSystems_.emplace_back(es);
}

void UiSystem::UnregisterEventSystem(EventSystem* es) {
  std::erase_if(eventSystems_, [es](auto& r) { return !r || r.Get() == es; });
}

void UiSystem::EventStep() {
  UpdateCanvases();
  if (EventSystem* es = CurrentEventSystem()) es->Process();
}

}  // namespace tvar::ui
