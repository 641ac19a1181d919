#pragma once
// Raw image: a texture drawn over the UI rectangle, with the part of the texture to show
// (uvRect, in texture fractions, origin lower-left). A raycast target by default. No texture
// draws the colour alone.

#include <memory>

#include "engine/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Rect.h"

namespace tvar::ui {

class RawImage : public Reflected<RawImage, Graphic> {
 public:
  static void Describe(TypeTable<RawImage>& t);

  std::shared_ptr<Texture> texture;
  Rect uvRect{0, 0, 1, 1};
};

}  // namespace tvar::ui

namespace tvar {

// A rectangle in scene data: [x, y, width, height].
template <>
struct FieldCodec<ui::Rect> {
  static std::string Read(const Value& v, LoadContext&, ui::Rect& out) {
    if (!v.IsArray() || v.AsArray().size() != 4) return "expects [x, y, width, height]";
    float f[4];
    for (size_t i = 0; i < 4; ++i) {
      if (!v.AsArray()[i].IsNumber()) return "expects [x, y, width, height]";
      f[i] = static_cast<float>(v.AsArray()[i].AsNumber());
    }
    out = {f[0], f[1], f[2], f[3]};
    return {};
  }
};

}  // namespace tvar
