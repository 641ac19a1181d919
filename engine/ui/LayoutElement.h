#pragma once
// Overrides what a layout group reads from an element: its preferred size and how much of
// the spare room it takes (flexible), or that it takes no part at all. Negative values are
// unset. The settings are layout inputs (LayoutInput.h).

#include "engine/Component.h"
#include "engine/ui/LayoutInput.h"

namespace tvar::ui {

class LayoutElement : public Reflected<LayoutElement, Component> {
 public:
  static void Describe(TypeTable<LayoutElement>& t);

  bool IgnoreLayout() const { return ignoreLayout_; }
  void SetIgnoreLayout(bool v) { SetLayoutInput(*this, ignoreLayout_, v); }
  float PreferredWidth() const { return preferredWidth_; }
  void SetPreferredWidth(float v) { SetLayoutInput(*this, preferredWidth_, v); }
  float PreferredHeight() const { return preferredHeight_; }
  void SetPreferredHeight(float v) { SetLayoutInput(*this, preferredHeight_, v); }
  float FlexibleWidth() const { return flexibleWidth_; }
  void SetFlexibleWidth(float v) { SetLayoutInput(*this, flexibleWidth_, v); }
  float FlexibleHeight() const { return flexibleHeight_; }
  void SetFlexibleHeight(float v) { SetLayoutInput(*this, flexibleHeight_, v); }

 private:
  bool ignoreLayout_ = false;
  float preferredWidth_ = -1;
  float preferredHeight_ = -1;
  float flexibleWidth_ = -1;
  float flexibleHeight_ = -1;
};

}  // namespace tvar::ui
