#pragma once
// The simulated device's display: a phone screen of a given size in its natural (portrait)
// orientation, with a cut-out at the device's top edge, that turns with the device the way a
// phone does.
//
// Orientation: SetOrientation(a fixed orientation) locks the display there at once (width and
// height swap when it turns between portrait and landscape). SetOrientation(AutoRotation)
// makes it follow the device: at every ApplyDeviceOrientation (step 2 of each frame, see
// SimDevice.h) the display turns to the device's orientation when that is one of the four
// screen orientations and its auto-rotation permission is on; otherwise (face up, face down,
// unknown, or a forbidden orientation) it stays as it is. Switching to AutoRotation therefore
// takes effect at the next frame's event step.
//
// Safe area: the display minus a strip `safeTop` pixels thick along the device's top edge,
// in the current orientation (origin lower-left, y up):
//   portrait:              the strip is along the top of the screen
//   portrait upside down:  along the bottom
//   landscape-left:        the device's top edge is on the left: along the left side
//   landscape-right:       along the right side
// safeTop 0 is a display without a cut-out: the safe area is the whole display.

#include <string>
#include <string_view>

#include "platform/Display.h"
#include "platform/Input.h"

namespace tvar::sim {

struct DisplayConfig {
  int width = 1080;   // in portrait
  int height = 2340;  // in portrait
  int safeTop = 96;   // the cut-out's strip, pixels
};

// "1080x2340" (--display); false with the reason for anything else (each side 1..16384).
bool ParseDisplaySize(std::string_view text, int* width, int* height, std::string* error);
// "96" (--safe-top): a whole number of pixels, 0 or more (SimDisplay keeps it within a third
// of the shorter side).
bool ParseSafeTop(std::string_view text, int* px, std::string* error);

class SimDisplay final : public IDisplay {
 public:
  // A safeTop beyond a third of the shorter side is clamped to it; sizes below 1 become 1.
  explicit SimDisplay(DisplayConfig config = {});

  int Width() const override;
  int Height() const override;
  PixelRect SafeArea() const override;

  void SetOrientation(ScreenOrientation o) override;
  ScreenOrientation Orientation() const override { return requested_; }
  ScreenOrientation CurrentOrientation() const override { return current_; }
  void SetAutoRotateToPortrait(bool allowed) override { allowPortrait_ = allowed; }
  void SetAutoRotateToPortraitUpsideDown(bool allowed) override { allowUpsideDown_ = allowed; }
  void SetAutoRotateToLandscapeLeft(bool allowed) override { allowLeft_ = allowed; }
  void SetAutoRotateToLandscapeRight(bool allowed) override { allowRight_ = allowed; }
  bool AutoRotateToPortrait() const override { return allowPortrait_; }
  bool AutoRotateToPortraitUpsideDown() const override { return allowUpsideDown_; }
  bool AutoRotateToLandscapeLeft() const override { return allowLeft_; }
  bool AutoRotateToLandscapeRight() const override { return allowRight_; }

  void SetNeverSleep(bool on) override { neverSleep_ = on; }
  bool NeverSleep() const override { return neverSleep_; }
  // -1 is the platform's default rate (the window's vsync; every frame headless).
  void SetTargetFrameRate(int fps) override { targetFrameRate_ = fps; }
  int TargetFrameRate() const override { return targetFrameRate_; }

  // Called once per frame with the device's orientation (SimDevice's event hook).
  void ApplyDeviceOrientation(DeviceOrientation device);

  const DisplayConfig& Config() const { return config_; }

 private:
  bool Allowed(ScreenOrientation o) const;

  DisplayConfig config_;
  ScreenOrientation requested_ = ScreenOrientation::Portrait;
  ScreenOrientation current_ = ScreenOrientation::Portrait;
  bool allowPortrait_ = true;
  bool allowUpsideDown_ = true;
  bool allowLeft_ = true;
  bool allowRight_ = true;
  bool neverSleep_ = false;
  int targetFrameRate_ = -1;
};

// The screen orientation a device orientation turns the display to, if any.
bool ScreenOrientationFor(DeviceOrientation device, ScreenOrientation* out);

}  // namespace tvar::sim
