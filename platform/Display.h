#pragma once
// Display kind: size, safe area, orientation lock and automatic-rotation permissions, the
// current orientation, never-sleep and the target frame rate. Pixels, origin lower-left, y up.

namespace tvar {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight,
                               AutoRotation };

struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const PixelRect&) const = default;
};

class IDisplay {
 public:
  virtual ~IDisplay() = default;
  // The current size in pixels; width and height swap when the display turns.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The part of the display outside cut-outs and rounded corners, in the current orientation.
  virtual PixelRect SafeArea() const = 0;

  // Locks to one orientation, or AutoRotation: follow the device where permitted below.
  virtual void SetOrientation(ScreenOrientation o) = 0;
  virtual ScreenOrientation Orientation() const = 0;  // as set
  // The orientation the display is in now (never AutoRotation).
  virtual ScreenOrientation CurrentOrientation() const = 0;
  virtual void SetAutoRotateToPortrait(bool allowed) = 0;
  virtual void SetAutoRotateToPortraitUpsideDown(bool allowed) = 0;
  virtual void SetAutoRotateToLandscapeLeft(bool allowed) = 0;
  virtual void SetAutoRotateToLandscapeRight(bool allowed) = 0;
  virtual bool AutoRotateToPortrait() const = 0;
  virtual bool AutoRotateToPortraitUpsideDown() const = 0;
  virtual bool AutoRotateToLandscapeLeft() const = 0;
  virtual bool AutoRotateToLandscapeRight() const = 0;

  virtual void SetNeverSleep(bool on) = 0;
  virtual bool NeverSleep() const = 0;
  virtual void SetTargetFrameRate(int fps) = 0;
  virtual int TargetFrameRate() const = 0;
};

}  // namespace tvar
