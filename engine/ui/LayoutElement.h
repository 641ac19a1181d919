#pragma once
// Overrides what a layout group reads from an element: its preferred size and how much of
// the spare room it takes (flexible), or that it takes no part at all. Negative values are
// unset.

#include "engine/Component.h"

namespace tvar::ui {

class LayoutElement : public Reflected<LayoutElement, Component> {
 public:
  static void Describe(TypeTable<LayoutElement>& t);

  bool ignoreLayout = false;
  float preferredWidth = -1;
  float preferredHeight = -1;
  float flexibleWidth = -1;
  float flexibleHeight = -1;
};

}  // namespace tvar::ui
