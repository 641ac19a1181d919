#pragma once
// What the renderer's UI pass draws: a flat list of items in painter's order, in screen pixels
// (origin lower-left, y up, as the display and the input report them). The engine's UI walk
// is turned into this list by EngineFrame; tests and benchmarks build it directly.

#include <cstdint>
#include <string_view>

#include "engine/Texture.h"
#include "host/render/TextLayout.h"
#include "platform/Display.h"

namespace tvar::host {

struct DrawColor {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const DrawColor&) const = default;
};

// Image fill, as an image's fill amount cuts it: horizontal from the left (origin 0) or the
// right (1), vertical from the bottom (0) or the top (1), radial 360 from the bottom (0),
// right (1), top (2) or left (3), clockwise or not.
enum class ImageFill : std::uint8_t { None, Horizontal, Vertical, Radial360 };

// Borders of a nine-slice image: left, bottom, right, top.
struct Borders {
  float left = 0, bottom = 0, right = 0, top = 0;
  bool Any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

struct UiDrawItem {
  enum class Kind : std::uint8_t { Image, Text };
  Kind kind = Kind::Image;
  PixelRect rect;  // screen pixels
  DrawColor color;
  // Added to the item's colour after its texture (red, green and blue; alpha unused): what a
  // plain translucent layer laid over the item leaves of its own colour (FoldScreenDims).
  // None by default.
  DrawColor wash{0, 0, 0, 0};
  // Drawn only inside this screen rectangle (a scroll view's viewport) when clipped.
  bool clipped = false;
  PixelRect clip;

  // --- image and raw image ---
  // The texture (a sprite's atlas, a raw image's texture or a camera's render texture);
  // none draws the colour alone. The item must not outlive it within the frame.
  const Texture* texture = nullptr;
  // The sprite's part of the texture, 0 to 1, (0, 0) at the texture's top left.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  // Nine-slice: the borders in screen pixels and the same borders in texture units (0 to 1).
  // Borders wider than the rectangle shrink in proportion.
  bool sliced = false;
  Borders borderPixels;
  Borders borderUv;
  ImageFill fill = ImageFill::None;
  float fillAmount = 1;
  int fillOrigin = 0;
  bool fillClockwise = true;

  // --- text ---
  std::string_view text;  // must stay valid until the frame is drawn
  float fontSize = 40;    // screen pixels
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  bool bold = false;
  bool wrap = true;
  float lineSpacing = 1;
  bool richText = true;
  bool truncate = false;  // lines that do not fit the height are dropped
};

}  // namespace tvar::host
