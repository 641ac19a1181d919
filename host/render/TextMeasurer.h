#pragma once
// The engine's text measurer (ui::ITextMeasurer) on the renderer's fonts: the size a text
// element needs, from the same layout the renderer draws with, so that layouts sized by
// preferred size match the drawn text. GL-free.
//
//   engine.SetService<ui::ITextMeasurer>(&measurer);

#include "engine/ui/Text.h"
#include "host/render/FontLibrary.h"

namespace tvar::host {

class FontTextMeasurer final : public ui::ITextMeasurer {
 public:
  explicit FontTextMeasurer(FontLibrary& fonts) : fonts_(fonts) {}
  // Canvas units. The layout runs at the element's pixel size (font size times the canvas's
  // scale factor), so the measure follows the pixel rounding of the drawn glyphs.
  Vec2 Measure(const ui::Text& text, float maxWidth) override;

 private:
  FontLibrary& fonts_;
};

}  // namespace tvar::host
