/*
 * Lists the names of the image's enum values and registers its fields, including those shared by
 * graphics, under the type name "Image".
 */
#include "engine/ui/Image.h"

namespace tvar::ui {

// The array is static because the returned span only points at it; an automatic array would be
// gone once the function returns.
std::span<const EnumName<ImageType>> UiEnumNames(ImageType) {
  static constexpr EnumName<ImageType> n[] = {
      {"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}};
  return n;
}
std::span<const EnumName<FillMethod>> UiEnumNames(FillMethod) {
  static constexpr EnumName<FillMethod> n[] = {{"Horizontal", FillMethod::Horizontal},
                                               {"Vertical", FillMethod::Vertical},
                                               {"Radial360", FillMethod::Radial360}};
  return n;
}

void Image::Describe(TypeTable<Image>& t) {
  t.Name("Image")
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillAmount", &Image::fillAmount)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("preserveAspect", &Image::preserveAspect);
  DescribeGraphic(t);
}

}  // namespace tvar::ui
