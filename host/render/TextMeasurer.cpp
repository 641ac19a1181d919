/*
 * Scales a text element's settings to pixels, runs the renderer's layout and divides the widest
 * line and total height back into canvas units.
 */
#include "host/render/TextMeasurer.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Canvas.h"

namespace tvar::host {

Vec2 FontTextMeasurer::Measure(const ui::Text& text, float maxWidth) {
  ui::Canvas* canvas = ui::Canvas::RootCanvasOf(text.Owner());
  // The lower bound keeps the final divisions away from zero.
  const float scale = canvas ? std::max(canvas->ScaleFactor(), 1e-3f) : 1.0f;
  TextLayoutParams p;
  p.fontSize = text.fontSize * scale;
  p.bold = text.bold;
  p.richText = text.richText;
  p.lineSpacing = text.lineSpacing;
  // An infinite maxWidth asks for the unwrapped size.
  p.wrap = text.horizontalOverflow == ui::HorizontalWrapMode::Wrap && std::isfinite(maxWidth);
  p.width = p.wrap ? std::max(maxWidth, 0.0f) * scale : 0;
  TextLayout l = LayoutText(text.GetText(), p, fonts_);
  float w = 0;
  for (const auto& line : l.lines)
    w = std::max(w, line.width);
  return {w / scale, l.textHeight / scale};
}

}  // namespace tvar::host
