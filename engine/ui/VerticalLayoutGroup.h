#pragma once
// Vertical list layout: the children one under another from the top, spacing between them,
// inside the padding. Across, each child is set to the inner width (childControlWidth with
// childForceExpandWidth), to its preferred width (childControlWidth alone), or keeps its width
// and is placed by childAlignment. Down, each child takes its preferred height
// (childControlHeight) or keeps its own; spare height goes to flexible children
// (childForceExpandHeight makes every child flexible) or, when none is, moves the block by
// childAlignment. See LayoutGroup.h for when it runs and how it sizes itself.

#include "engine/ui/LayoutGroup.h"

namespace tvar::ui {

class VerticalLayoutGroup : public Reflected<VerticalLayoutGroup, LayoutGroup> {
 public:
  static void Describe(TypeTable<VerticalLayoutGroup>& t);

  float spacing = 0;
  bool childControlWidth = false;
  bool childControlHeight = false;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

  Vec2 PreferredSize() const override;

 protected:
  void SetChildren() override;

 private:
  // The height a child contributes: preferred when controlled, its own otherwise.
  float ChildHeight(const UIRect& child) const;
  float ChildWidth(const UIRect& child) const;
};

}  // namespace tvar::ui
