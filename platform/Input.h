#pragma once
// Input kind: touches, the primary pointer, the back key and the device orientation, as the
// frame's events left them. Screen positions are in display pixels, origin at the lower-left
// corner, y up.

#include <vector>

#include "engine/Math.h"

namespace tvar {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

// The device's physical orientation. Only Portrait, LandscapeLeft and LandscapeRight are
// accepted by the screen controller; the rest are reported as they are.
enum class DeviceOrientation {
  Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown
};

class IInput {
 public:
  virtual ~IInput() = default;
  // Touches of this frame, the first touch first (by the order the fingers went down).
  virtual const std::vector<Touch>& Touches() const = 0;
  int TouchCount() const { return static_cast<int>(Touches().size()); }
  // The primary pointer (the first finger or the mouse's left button).
  virtual bool PointerDown() const = 0;  // went down this frame
  virtual bool PointerHeld() const = 0;
  virtual bool PointerUp() const = 0;    // went up this frame
  virtual Vec2 PointerPosition() const = 0;
  // The back key (Escape on the desktop) went down this frame.
  virtual bool BackKeyDown() const = 0;
  virtual DeviceOrientation GetDeviceOrientation() const = 0;
};

}  // namespace tvar
