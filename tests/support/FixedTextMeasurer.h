#pragma once
// A text measurer (ui::ITextMeasurer) that gives every text the same size, for tests of what
// a measurer's arrival changes; the real one needs the renderer's fonts.

#include "engine/ui/Text.h"

namespace tvar::test {

class FixedTextMeasurer final : public ui::ITextMeasurer {
 public:
  explicit FixedTextMeasurer(Vec2 size) : size_(size) {}
  Vec2 Measure(const ui::Text&, float) override { return size_; }

 private:
  Vec2 size_;
};

}  // namespace tvar::test
