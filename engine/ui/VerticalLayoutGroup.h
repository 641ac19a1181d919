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

  float Spacing() const { return spacing_; }
  void SetSpacing(float v) { SetLayoutInput(*this, spacing_, v); }
  bool ChildControlWidth() const { return childControlWidth_; }
  void SetChildControlWidth(bool v) { SetLayoutInput(*this, childControlWidth_, v); }
  bool ChildControlHeight() const { return childControlHeight_; }
  void SetChildControlHeight(bool v) { SetLayoutInput(*this, childControlHeight_, v); }
  bool ChildForceExpandWidth() const { return childForceExpandWidth_; }
  void SetChildForceExpandWidth(bool v) { SetLayoutInput(*this, childForceExpandWidth_, v); }
  bool ChildForceExpandHeight() const { return childForceExpandHeight_; }
  void SetChildForceExpandHeight(bool v) { SetLayoutInput(*this, childForceExpandHeight_, v); }

  Vec2 PreferredSize() const override;

 protected:
  void SetChildren() override;

 private:
  float spacing_ = 0;
  bool childControlWidth_ = false;
  bool childControlHeight_ = false;
  bool childForceExpandWidth_ = true;
  bool childForceExpandHeight_ = true;

  // The height a child contributes: preferred when controlled, its own otherwise.
  float ChildHeight(const UIRect& child) const;
  float ChildWidth(const UIRect& child) const;
};

}  // namespace tvar::ui
