#pragma once
// The canvas: the root of a UI tree, mapping canvas units to display pixels. Only screen-space
// overlay canvases exist: canvas space and the screen share their origin (lower-left) and
// axes, and a canvas unit is ScaleFactor() pixels.
//
// Scaling (ScaleWithScreenSize, the default): the scale factor blends the width ratio and the
// height ratio of the display to the reference resolution logarithmically,
//   scale = 2 ^ lerp(log2(screenW / refW), log2(screenH / refH), matchWidthOrHeight),
// and the canvas measures screen / scale canvas units. The default blend 0.5 keeps the
// physical size of a canvas unit the same when the display turns (a 1080 x 2340 display gives
// a 1080 x 2340 canvas in portrait and a 2340 x 1080 one in landscape) and keeps the canvas
// area equal to the reference area on other aspect ratios. matchWidthOrHeight 0 fits the
// width instead, 1 the height. ConstantPixelSize uses scaleFactor as it is.
//
// The canvas writes its size into the UIRect on its own object (point anchors at the lower-
// left corner, pivot at the centre), so that rect() of the root canvas gives its size in
// canvas units, which is the display size divided by the scale factor. This happens when the
// canvas is enabled and every frame in the event step (and whenever UpdateRect is called);
// a change of that size or of the scale factor marks the layouts changed (LayoutInput.h).
// The fields below are read when UpdateRect runs: RebuildLayout calls it before it decides.
//
// The display: one given with SetDisplay, else the engine's IDisplay service; a size set with
// SetScreenSize overrides both (tests). Without any, the reference resolution is the screen.
// A canvas nested under another canvas is an ordinary rectangle of its parent's canvas.

#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Transient.h"
#include "engine/ui/UiEnum.h"
#include "platform/Display.h"

namespace tvar::ui {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
inline std::span<const EnumName<ScaleMode>> UiEnumNames(ScaleMode) {
  static constexpr EnumName<ScaleMode> n[] = {
      {"ConstantPixelSize", ScaleMode::ConstantPixelSize},
      {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}};
  return n;
}

class Canvas : public Reflected<Canvas, Component> {
 public:
  static void Describe(TypeTable<Canvas>& t);

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1080, 2340};
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;  // ConstantPixelSize only
  // Root canvases draw (and take pointer events) in ascending order; ties keep the order of
  // the scene hierarchy.
  int sortingOrder = 0;

  void SetDisplay(const IDisplay* display) { *display_ = display; }
  // Pixels of the screen this canvas covers, overriding the display (tests).
  void SetScreenSize(Vec2 pixels) { *screenSize_ = pixels; }
  void ClearScreenSize() { screenSize_->reset(); }

  Vec2 ScreenSize() const;
  float ScaleFactor() const;
  // Canvas units: ScreenSize() / ScaleFactor().
  Vec2 Size() const;

  // No canvas on any ancestor.
  bool IsRootCanvas() const;
  // Writes Size() into the UIRect on this object (adding one if missing). Root canvases only.
  void UpdateRect();

  // The root canvas that an object belongs to (the topmost Canvas on it or above), or null.
  static Canvas* RootCanvasOf(const SceneObject* object);

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  Transient<const IDisplay*> display_;
  Transient<std::optional<Vec2>> screenSize_;
  Transient<float> layoutScale_;  // the scale factor of the last UpdateRect
};

}  // namespace tvar::ui
