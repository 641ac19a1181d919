#pragma once
// Image: a sprite (or a plain colour without one) drawn over the UI rectangle.
// - Simple: the sprite stretched over the rectangle.
// - Sliced: nine-slice with the sprite's border (see Sprite.h); without a border, Simple.
// - Filled: only the fillAmount (0..1, values outside read as clamped) part is drawn, growing
//   from fillOrigin by fillMethod: Horizontal (origin 0 left, 1 right), Vertical (0 bottom,
//   1 top), Radial360 (origin 0 bottom, 1 right, 2 top, 3 left; clockwise or not).
// A raycast target by default.

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiEnum.h"

namespace tvar::ui {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
std::span<const EnumName<ImageType>> UiEnumNames(ImageType);
std::span<const EnumName<FillMethod>> UiEnumNames(FillMethod);

class Image : public Reflected<Image, Graphic> {
 public:
  static void Describe(TypeTable<Image>& t);

  Sprite sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  // fillAmount clamped to 0..1; what is drawn.
  float ClampedFillAmount() const { return Clamp01(fillAmount); }
};

}  // namespace tvar::ui
