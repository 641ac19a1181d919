#pragma once
// Shared set-up for the UI toolkit tests: an engine on a fixed 1/60 s step, a fake input, a
// root canvas of 1080 x 2340 pixels at scale 1 and an event system. Helpers build elements
// with explicit rectangles (canvas units).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Ui.h"
#include "tests/support/FakeInput.h"

namespace tvar::ui::test {

// Records the pointer events it receives as "kind name" lines.
class Recorder : public Reflected<Recorder, Component>,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerExitHandler,
                 public IPointerClickHandler {
 public:
  static void Describe(TypeTable<Recorder>& t) { t.Name("Recorder"); }
  void OnPointerDown(PointerEventData& d) override { Add("down", d); }
  void OnPointerUp(PointerEventData& d) override { Add("up", d); }
  void OnPointerExit(PointerEventData& d) override { Add("exit", d); }
  void OnPointerClick(PointerEventData& d) override { Add("click", d); }

  std::vector<std::string>* log = nullptr;
  std::vector<std::shared_ptr<PointerEventData>> downs;  // records kept, as a tracker does
  std::string lastRaycastName;

 private:
  void Add(const char* kind, PointerEventData& d) {
    if (log) log->push_back(std::string(kind) + " " + Owner()->Name());
    if (SceneObject* o = d.CurrentRaycastObject()) lastRaycastName = o->Name();
    if (std::string(kind) == "down") downs.push_back(d.Share());
  }
};

// A behaviour with operations for scene-data listeners.
class Receiver : public Reflected<Receiver, Behaviour> {
 public:
  static void Describe(TypeTable<Receiver>& t) {
    t.Name("Receiver").Op("Tap", &Receiver::Tap).Op("Ping", &Receiver::Ping);
  }
  void Tap(int i) { taps.push_back(i); }
  void Ping() { ++pings; }
  std::vector<int> taps;
  int pings = 0;
};

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    input.AttachTo(engine);
    UiSystem::Install(engine);
    canvasObj = engine.CreateObject("Canvas");
    canvas = canvasObj->AddComponent<Canvas>();
    canvas->SetScreenSize({1080, 2340});
    canvas->UpdateRect();
    eventSystem = engine.CreateObject("EventSystem")->AddComponent<EventSystem>();
  }

  // An object with a UIRect: point anchors at `anchor`, pivot, position and size.
  SceneObject* Element(const std::string& name, SceneObject* parent, Vec2 pos, Vec2 size,
                       Vec2 anchor = {0.5f, 0.5f}, Vec2 pivot = {0.5f, 0.5f}) {
    SceneObject* o = engine.CreateObject(name, parent ? parent : canvasObj);
    UIRect* r = o->AddComponent<UIRect>();
    r->SetAnchors(anchor, anchor);
    r->SetPivot(pivot);
    r->SetAnchoredPosition(pos);
    r->SetSizeDelta(size);
    return o;
  }
  // An object that fills its parent.
  SceneObject* Fill(const std::string& name, SceneObject* parent) {
    SceneObject* o = Element(name, parent, {0, 0}, {0, 0});
    UIRect* r = o->GetComponent<UIRect>();
    r->SetAnchorMin({0, 0});
    r->SetAnchorMax({1, 1});
    return o;
  }
  // An element with an image (a raycast target).
  SceneObject* ImageRect(const std::string& name, SceneObject* parent, Vec2 pos, Vec2 size) {
    SceneObject* o = Element(name, parent, pos, size);
    o->AddComponent<Image>();
    return o;
  }
  // Screen point (pixels) of a canvas point measured from the canvas centre, at scale 1.
  static Vec2 AtCentre(Vec2 offset) { return Vec2{540, 1170} + offset; }
  static Vec2 CentreOf(SceneObject* o) { return o->GetComponent<UIRect>()->ScreenRect().center(); }

  // A tap: down in one frame, up in the next.
  void Tap(Vec2 p, int id = 0) {
    input.Down(id, p);
    engine.RunFrames(1);
    input.Up(id);
    engine.RunFrames(1);
  }
  // Press, move in `steps` frames to `to`, release.
  void Drag(Vec2 from, Vec2 to, int steps, int id = 0) {
    input.Down(id, from);
    engine.RunFrames(1);
    for (int i = 1; i <= steps; ++i) {
      input.MoveTo(id, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
      engine.RunFrames(1);
    }
    input.Up(id);
    engine.RunFrames(1);
  }

  tvar::test::FakeInput input;  // outlives the engine's frames
  Engine engine;
  SceneObject* canvasObj = nullptr;
  Canvas* canvas = nullptr;
  EventSystem* eventSystem = nullptr;
};

}  // namespace tvar::ui::test
