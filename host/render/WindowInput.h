#pragma once
// Window input glue: mouse and keys of the desktop window turned into the simulated device's
// fingers, back key and turns. SDL-free (SdlWindow feeds it), so the mapping is tested alone.
//
//   left mouse button     finger 0, at the pointer
//   Ctrl held             finger 1 as well, mirrored through the display's centre, for
//                         pinch (drag towards or away from the centre) and turn (drag around
//                         it); pressing or releasing Ctrl mid-drag puts finger 1 down or up
//   Escape                the back key
//   1 / 2 / 3             turn the device: portrait / landscape-left / landscape-right
//   W / S, A / D, Q / E   walk the AR camera forward / back, step left / right, go down / up
//                         (held: the sink hears the walking direction whenever it changes)
//   right mouse button    drag to look around: turns the AR camera (yaw) and tips it (pitch)
//
// Positions reach the sink in display pixels, origin lower-left, y up, as the input kind
// reports them; the window may show the display scaled.

#include "engine/Math.h"
#include "platform/Input.h"

namespace tvar::host {

// What the app wires to the simulated input (sim's injection methods).
class WindowInputSink {
 public:
  virtual ~WindowInputSink() = default;
  virtual void FingerDown(int fingerId, Vec2 position) = 0;
  virtual void FingerMove(int fingerId, Vec2 position) = 0;
  virtual void FingerUp(int fingerId, Vec2 position) = 0;
  virtual void BackKey() = 0;
  virtual void TurnDevice(DeviceOrientation orientation) = 0;
  // The window's close button.
  virtual void CloseRequested() = 0;
  // The keys held for walking, as (right, up, forward), each -1, 0 or 1.
  virtual void Walk(Vec3 /*direction*/) {}
  // A right-button drag: degrees to turn right (yaw) and to tip down (pitch).
  virtual void Look(float /*yawDeg*/, float /*pitchDeg*/) {}
};

enum class WindowKey {
  Escape,
  Digit1,
  Digit2,
  Digit3,
  Control,
  WalkForward,  // W
  WalkBack,     // S
  StepLeft,     // A
  StepRight,    // D
  GoDown,       // Q
  GoUp,         // E
  Other
};

// Degrees the AR camera turns per window pixel of a right-button drag.
inline constexpr float kLookDegreesPerPixel = 0.25f;

class WindowInputMapper {
 public:
  explicit WindowInputMapper(WindowInputSink& sink) : sink_(sink) {}

  // The window's size in its own pixels and the display's size it shows.
  void SetGeometry(int windowWidth, int windowHeight, int displayWidth, int displayHeight);

  // Window coordinates: origin top-left, y down (as windowing systems give them).
  void MouseDown(float x, float y);
  void MouseMove(float x, float y);
  void MouseUp(float x, float y);
  void RightDown(float x, float y);
  void RightUp();
  void KeyDown(WindowKey key);
  void KeyUp(WindowKey key);
  // Lifts every finger (the window lost focus or the pointer left it with a button held).
  void ReleaseAll();
  void Close() { sink_.CloseRequested(); }

  Vec2 ToDisplay(float x, float y) const;
  Vec2 Mirror(Vec2 displayPosition) const;
  bool FirstDown() const { return firstDown_; }
  bool SecondDown() const { return secondDown_; }

 private:
  WindowInputSink& sink_;
  float windowW_ = 1, windowH_ = 1, displayW_ = 1, displayH_ = 1;
  bool firstDown_ = false;
  bool secondDown_ = false;
  bool control_ = false;
  Vec2 last_;  // finger 0, display pixels
  bool looking_ = false;
  float lookX_ = 0, lookY_ = 0;  // window pixels
  int walk_[6] = {};             // held walking keys, in WindowKey order from WalkForward
  void SendWalk();
};

}  // namespace tvar::host
