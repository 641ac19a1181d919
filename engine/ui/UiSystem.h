#pragma once
// The UI runtime of one engine: finds the root canvases, keeps their sizes and layouts up to
// date, hit-tests screen points and runs the current event system.
//
// Frame placement: the runtime adds one hook to the engine's event step (step 2 of the frame),
// the first time a canvas or an event system is enabled, or when Install is called. In that
// hook it sizes every root canvas from its display, runs the layout groups, and then lets the
// current EventSystem turn this frame's input into pointer events. Hooks run in the order they
// were added: whoever feeds IInput from the platform must add its hook before this one (call
// Install after it at start-up). A hook cannot be added while the event step runs; a first
// canvas enabled from inside the event step is logged and the UI starts in the next engine
// that installs it.
//
// Draw order (and so hit order): root canvases by ascending sortingOrder, then hierarchy
// order; inside a canvas, a pre-order walk of the shown objects: an object's graphics draw
// over its earlier siblings' subtrees and under its own children. The topmost element under a
// point is the last raycast target in draw order that contains the point and lies inside the
// rectangles of every RectMask2D above it.

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "engine/Ref.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Rect.h"

namespace tvar {
class Engine;
}

namespace tvar::ui {

class Canvas;
class EventSystem;
class Text;
class UIRect;

class UiSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(engine) {}

  // The runtime of an engine, created (and hooked into the event step) on first use.
  static UiSystem& Of(Engine& engine);
  static UiSystem& Install(Engine& engine) { return Of(engine); }
  // The runtime if it exists.
  static UiSystem* Find(const Engine& engine);

  // Sizes every root canvas and brings the layouts under them up to date. Cheap enough to
  // call whenever fresh rectangles are needed; at rest it runs no layout pass.
  void UpdateCanvases();
  // RebuildLayout (LayoutGroup.h) on this engine's objects: a pass over root unless root, or
  // an ancestor of it, was settled by a pass that changed nothing at the current layout
  // revision and none of the texts those passes measured has changed since.
  void RebuildLayout(SceneObject& root);
  // Called by a pass that reads a text's preferred size (LayoutPreferredSize).
  void NoteMeasuredText(const Text& text);
  // Layout passes run so far (skipped ones not counted), for measurements and tests.
  std::uint64_t LayoutPassCount() const { return layoutPasses_; }
  // Shown, enabled root canvases in draw order.
  std::vector<Canvas*> RootCanvases() const;

  // Every raycast target under a screen point, topmost first.
  void RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out) const;
  // The topmost raycast target under a screen point (invalid when none).
  RaycastResult Raycast(Vec2 screenPoint) const;

  // The first shown, enabled EventSystem, or null.
  EventSystem* CurrentEventSystem() const;
  void RegisterEventSystem(EventSystem* es);
  void UnregisterEventSystem(EventSystem* es);

  // The event-step hook: canvases, layouts, then pointer events.
  void EventStep();

  Engine& GetEngine() const { return engine_; }

 private:
  // What a layout pass read from a text (see Text.h): the string and the fields that change
  // its size.
  struct TextInputs {
    std::uint64_t revision = 0;
    float fontSize = 0, lineSpacing = 0;
    bool bold = false, richText = false, wraps = false;
    bool operator==(const TextInputs&) const = default;
  };
  struct MeasuredText {
    Ref<Text> text;
    TextInputs inputs;
  };
  static TextInputs InputsOf(const Text& text);
  // Whether root needs no pass; forgets the settled roots when the revision moved.
  bool IsSettled(const SceneObject& root);
  void Unsettle();

  Engine& engine_;
  std::vector<Ref<EventSystem>> eventSystems_;
  std::uint64_t settledRevision_ = 0;      // the layout revision the two lists below belong to
  std::vector<Ref<SceneObject>> settled_;  // roots whose pass changed nothing
  std::vector<MeasuredText> measured_;     // texts those passes read
  std::unordered_set<const Text*> measuredSet_;
  std::uint64_t layoutPasses_ = 0;
};

// One shown element in draw order.
struct ElementVisit {
  SceneObject* object;
  UIRect* rect;       // null for an object without a UIRect (it takes its parent's rectangle)
  Rect screenRect;    // pixels
  bool clipped;       // under a RectMask2D
  Rect clip;          // pixels; meaningful when clipped
  float scaleFactor;  // pixels per canvas unit
};
// Walks the shown objects of a root canvas in draw order (pre-order), with their screen
// rectangles and clip rectangles. The callback must not change the hierarchy.
void ForEachElement(Canvas& canvas, const std::function<void(const ElementVisit&)>& fn);

}  // namespace tvar::ui
