#pragma once
// A scripted IInput for tests: fingers go down, move and up between frames. AttachTo(engine)
// ages the input after each frame's events have read it (in the render step): Began and Moved
// touches become Stationary with a zero delta, Ended and Canceled touches go, and the
// frame-only flags (primary pointer down/up, back key) clear. The fake must outlive the frames
// of the engine it is attached to.
//
// The primary pointer is the first touch while there are touches, else the mouse.

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "platform/Input.h"

namespace tvar::test {

class FakeInput final : public IInput {
 public:
  void AttachTo(Engine& engine) {
    engine.SetService<IInput>(this);
    engine.AddRenderHook([this] { EndFrame(); });
  }

  void Down(int id, Vec2 pos) { touches_.push_back({id, pos, {}, TouchPhase::Began}); }
  void MoveTo(int id, Vec2 pos) {
    if (Touch* t = Find(id)) {
      t->deltaPosition = pos - t->position;
      t->position = pos;
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
    }
  }
  void Up(int id) {
    if (Touch* t = Find(id)) t->phase = TouchPhase::Ended;
  }
  void Cancel(int id) {
    if (Touch* t = Find(id)) t->phase = TouchPhase::Canceled;
  }
  // The platform forgets a finger without an Ended phase.
  void Drop(int id) {
    std::erase_if(touches_, [id](const Touch& t) { return t.fingerId == id; });
  }

  void MouseDown(Vec2 pos) {
    mousePos_ = pos;
    mouseDown_ = mouseHeld_ = true;
  }
  void MouseMove(Vec2 pos) { mousePos_ = pos; }
  void MouseUp() {
    mouseUp_ = true;
    mouseHeld_ = false;
  }
  void PressBack() { back_ = true; }
  void SetOrientation(DeviceOrientation o) { orientation_ = o; }

  const std::vector<Touch>& Touches() const override { return touches_; }
  bool PointerDown() const override {
    return touches_.empty() ? mouseDown_ : touches_[0].phase == TouchPhase::Began;
  }
  bool PointerHeld() const override {
    if (touches_.empty()) return mouseHeld_;
    return touches_[0].phase != TouchPhase::Ended && touches_[0].phase != TouchPhase::Canceled;
  }
  bool PointerUp() const override {
    return touches_.empty() ? mouseUp_ : touches_[0].phase == TouchPhase::Ended;
  }
  Vec2 PointerPosition() const override {
    return touches_.empty() ? mousePos_ : touches_[0].position;
  }
  bool BackKeyDown() const override { return back_; }
  DeviceOrientation GetDeviceOrientation() const override { return orientation_; }

  void EndFrame() {
    std::erase_if(touches_, [](const Touch& t) {
      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : touches_) {
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = {};
    }
    mouseDown_ = mouseUp_ = back_ = false;
  }

 private:
  Touch* Find(int id) {
    for (Touch& t : touches_)
      if (t.fingerId == id) return &t;
    return nullptr;
  }

  std::vector<Touch> touches_;
  Vec2 mousePos_;
  bool mouseDown_ = false, mouseHeld_ = false, mouseUp_ = false, back_ = false;
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace tvar::test
