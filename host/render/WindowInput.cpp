/*
 * Turns mouse and key events of the window into finger, walk, look and device calls on the sink.
 * Pointer positions go through ToDisplay, so SetGeometry has to come first; until then window and
 * display both count as 1 x 1. Finger 1 has no stored position: it is mirrored from last_ at each
 * down, move and up. The down flags record what the sink was told, so a finger is lifted once,
 * whether by the button, Ctrl or ReleaseAll.
 */
#include "host/render/WindowInput.h"

#include <algorithm>

namespace tvar::host {

void WindowInputMapper::SetGeometry(int windowWidth, int windowHeight, int displayWidth,
                                    int displayHeight) {
  // At least 1, since ToDisplay divides by the window's size and a size of 0 may be passed in.
  windowW_ = static_cast<float>(std::max(windowWidth, 1));
  windowH_ = static_cast<float>(std::max(windowHeight, 1));
  displayW_ = static_cast<float>(std::max(displayWidth, 1));
  displayH_ = static_cast<float>(std::max(displayHeight, 1));
}

Vec2 WindowInputMapper::ToDisplay(float x, float y) const {
  // Clamping holds a pointer dragged outside the window at the display's edge. In a 540 x 960
  // window showing 1080 x 1920, (135, 240) becomes (270, 1440): doubled, then y flipped as 1920 -
  // 480.
  float dx = std::clamp(x, 0.0f, windowW_) * displayW_ / windowW_;
  float dy = std::clamp(y, 0.0f, windowH_) * displayH_ / windowH_;
  return {dx, displayH_ - dy};
}

Vec2 WindowInputMapper::Mirror(Vec2 p) const {
  return {displayW_ - p.x, displayH_ - p.y};
}

void WindowInputMapper::MouseDown(float x, float y) {
  if (firstDown_) return;
  last_ = ToDisplay(x, y);
  firstDown_ = true;
  sink_.FingerDown(0, last_);
  if (control_) {
    secondDown_ = true;
    sink_.FingerDown(1, Mirror(last_));
  }
}

void WindowInputMapper::RightDown(float x, float y) {
  looking_ = true;
  lookX_ = x;
  lookY_ = y;
}

void WindowInputMapper::RightUp() {
  looking_ = false;
}

void WindowInputMapper::SendWalk() {
  // Opposite keys cancel: with both forward and back held, z is 1 - 1 = 0.
  Vec3 d{float(walk_[3] - walk_[2]), float(walk_[5] - walk_[4]), float(walk_[0] - walk_[1])};
  sink_.Walk(d);
}

void WindowInputMapper::MouseMove(float x, float y) {
  if (looking_) {
    float dx = x - lookX_, dy = y - lookY_;
    lookX_ = x;
    lookY_ = y;
    // Dragging right turns right; dragging down tips the view down, like a hand on the phone.
    if (dx != 0 || dy != 0) sink_.Look(dx * kLookDegreesPerPixel, dy * kLookDegreesPerPixel);
  }
  if (!firstDown_) return;
  Vec2 p = ToDisplay(x, y);
  // Compared after clamping, so movement wholly beyond an edge sends nothing.
  if (p == last_) return;
  last_ = p;
  sink_.FingerMove(0, last_);
  if (secondDown_) sink_.FingerMove(1, Mirror(last_));
}

void WindowInputMapper::MouseUp(float x, float y) {
  if (!firstDown_) return;
  Vec2 p = ToDisplay(x, y);
  // Sends the last stretch as a move first, so the fingers lift where the sink last saw them.
  if (p != last_) MouseMove(x, y);
  if (secondDown_) {
    secondDown_ = false;
    sink_.FingerUp(1, Mirror(last_));
  }
  firstDown_ = false;
  sink_.FingerUp(0, last_);
}

void WindowInputMapper::KeyDown(WindowKey key) {
  switch (key) {
    case WindowKey::Escape:
      sink_.BackKey();
      break;
    case WindowKey::Digit1:
      sink_.TurnDevice(DeviceOrientation::Portrait);
      break;
    case WindowKey::Digit2:
      sink_.TurnDevice(DeviceOrientation::LandscapeLeft);
      break;
    case WindowKey::Digit3:
      sink_.TurnDevice(DeviceOrientation::LandscapeRight);
      break;
    case WindowKey::Control:
      if (control_) break;  // key repeat
      control_ = true;
      if (firstDown_ && !secondDown_) {
        secondDown_ = true;
        sink_.FingerDown(1, Mirror(last_));
      }
      break;
    case WindowKey::WalkForward:
    case WindowKey::WalkBack:
    case WindowKey::StepLeft:
    case WindowKey::StepRight:
    case WindowKey::GoDown:
    case WindowKey::GoUp: {
      // The index relies on the enum's order, as SendWalk does: StepRight is 3. A repeat of a held
      // key stops here.
      int& held = walk_[int(key) - int(WindowKey::WalkForward)];
      if (held) break;
      held = 1;
      SendWalk();
      break;
    }
    case WindowKey::Other:
      break;
  }
}

void WindowInputMapper::KeyUp(WindowKey key) {
  if (key >= WindowKey::WalkForward && key <= WindowKey::GoUp) {
    int& held = walk_[int(key) - int(WindowKey::WalkForward)];
    // Already cleared, for instance by ReleaseAll while the key was held.
    if (!held) return;
    held = 0;
    SendWalk();
    return;
  }
  if (key != WindowKey::Control) return;
  control_ = false;
  if (secondDown_) {
    secondDown_ = false;
    sink_.FingerUp(1, Mirror(last_));
  }
}

void WindowInputMapper::ReleaseAll() {
  control_ = false;
  looking_ = false;
  bool walking = false;
  for (int& held : walk_) {
    // Noted before clearing, so the sink hears one zero direction, and only if a key was held.
    walking = walking || held;
    held = 0;
  }
  if (walking) SendWalk();
  if (secondDown_) {
    secondDown_ = false;
    sink_.FingerUp(1, Mirror(last_));
  }
  if (firstDown_) {
    firstDown_ = false;
    sink_.FingerUp(0, last_);
  }
}

}  // namespace tvar::host
