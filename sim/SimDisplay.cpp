/*
 * Parses the display options and models a phone screen that turns. The configured size stays in
 * portrait terms; width, height and safe area are derived from the current orientation on each
 * call, so turning the display changes one field. The requested orientation is kept apart from the
 * current one: a fixed request sets both, while auto-rotation leaves the current one to the
 * per-frame device orientation.
 */
#include "sim/SimDisplay.h"

#include <algorithm>
#include <charconv>

namespace tvar::sim {

namespace {
constexpr int kMaxSide = 16384;

bool ParseInt(std::string_view t, int* out) {
  if (t.empty()) return false;
  // Stopping short of the end is a failure, so "96px" is refused; a number too large for int fails
  // through ec.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), *out);
  return ec == std::errc() && p == t.data() + t.size();
}

bool IsLandscape(ScreenOrientation o) {
  return o == ScreenOrientation::LandscapeLeft || o == ScreenOrientation::LandscapeRight;
}
}  // namespace

bool ParseDisplaySize(std::string_view text, int* width, int* height, std::string* error) {
  size_t x = text.find('x');
  int w = 0, h = 0;
  // Splits at the first x, so "1080x2340x1" leaves "2340x1" as the height, which does not parse
  // whole. The outputs are written only after both sides pass.
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), &w) ||
      !ParseInt(text.substr(x + 1), &h)) {
    if (error) *error = "expects WIDTHxHEIGHT in pixels, e.g. 1080x2340";
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    if (error) *error = "each side must be 1 to " + std::to_string(kMaxSide) + " pixels";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool ParseSafeTop(std::string_view text, int* px, std::string* error) {
  int v = 0;
  if (!ParseInt(text, &v) || v < 0 || v > kMaxSide) {
    if (error) *error = "expects a number of pixels, 0 or more";
    return false;
  }
  *px = v;
  return true;
}

bool ScreenOrientationFor(DeviceOrientation device, ScreenOrientation* out) {
  switch (device) {
    case DeviceOrientation::Portrait:
      *out = ScreenOrientation::Portrait;
      return true;
    case DeviceOrientation::PortraitUpsideDown:
      *out = ScreenOrientation::PortraitUpsideDown;
      return true;
    case DeviceOrientation::LandscapeLeft:
      *out = ScreenOrientation::LandscapeLeft;
      return true;
    case DeviceOrientation::LandscapeRight:
      *out = ScreenOrientation::LandscapeRight;
      return true;
    default:
      return false;
  }
}

SimDisplay::SimDisplay(DisplayConfig config) : config_(config) {
  config_.width = std::clamp(config_.width, 1, kMaxSide);
  config_.height = std::clamp(config_.height, 1, kMaxSide);
  // The sides must be clamped first, because the limit comes from them: 1080x2340 allows a strip
  // of up to 360.
  config_.safeTop = std::clamp(config_.safeTop, 0, std::min(config_.width, config_.height) / 3);
}

int SimDisplay::Width() const {
  return IsLandscape(current_) ? config_.height : config_.width;
}
int SimDisplay::Height() const {
  return IsLandscape(current_) ? config_.width : config_.height;
}

PixelRect SimDisplay::SafeArea() const {
  float w = static_cast<float>(Width()), h = static_cast<float>(Height());
  float t = static_cast<float>(config_.safeTop);
  // A strip at the bottom or left moves the origin as well as shrinking the area; one at the top
  // or right only shrinks it. 1080x2340 with 96 gives {96, 0, 2244, 1080} in landscape-left.
  switch (current_) {
    case ScreenOrientation::PortraitUpsideDown:
      return {0, t, w, h - t};
    case ScreenOrientation::LandscapeLeft:
      return {t, 0, w - t, h};
    case ScreenOrientation::LandscapeRight:
      return {0, 0, w - t, h};
    default:
      return {0, 0, w, h - t};
  }
}

void SimDisplay::SetOrientation(ScreenOrientation o) {
  requested_ = o;
  if (o != ScreenOrientation::AutoRotation) current_ = o;
}

bool SimDisplay::Allowed(ScreenOrientation o) const {
  switch (o) {
    case ScreenOrientation::Portrait:
      return allowPortrait_;
    case ScreenOrientation::PortraitUpsideDown:
      return allowUpsideDown_;
    case ScreenOrientation::LandscapeLeft:
      return allowLeft_;
    case ScreenOrientation::LandscapeRight:
      return allowRight_;
    default:
      return false;
  }
}

void SimDisplay::ApplyDeviceOrientation(DeviceOrientation device) {
  if (requested_ != ScreenOrientation::AutoRotation) return;
  ScreenOrientation o;
  // The order matters: o has no value unless ScreenOrientationFor returned true.
  if (ScreenOrientationFor(device, &o) && Allowed(o)) current_ = o;
}

}  // namespace tvar::sim
