/*
 * Stacks children from top to bottom in two passes. SetChildren first fixes the widths, then
 * measures heights at those widths, shares out spare height and places each child. PreferredSize
 * uses the same ChildWidth and ChildHeight, so the size reported and the layout agree on what a
 * child contributes.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include <algorithm>

namespace tvar::ui {

void VerticalLayoutGroup::Describe(TypeTable<VerticalLayoutGroup>& t) {
  t.Name("VerticalLayoutGroup")
      .Field("spacing", &VerticalLayoutGroup::spacing_)
      .Field("childControlWidth", &VerticalLayoutGroup::childControlWidth_)
      .Field("childControlHeight", &VerticalLayoutGroup::childControlHeight_)
      .Field("childForceExpandWidth", &VerticalLayoutGroup::childForceExpandWidth_)
      .Field("childForceExpandHeight", &VerticalLayoutGroup::childForceExpandHeight_);
  DescribeLayoutGroup(t);
}

float VerticalLayoutGroup::ChildWidth(const UIRect& child) const {
  return childControlWidth_ ? LayoutPreferredSize(child).x : child.WorldRect().width;
}

float VerticalLayoutGroup::ChildHeight(const UIRect& child) const {
  return childControlHeight_ ? LayoutPreferredSize(child).y : child.WorldRect().height;
}

Vec2 VerticalLayoutGroup::PreferredSize() const {
  auto children = LayoutChildren();
  float width = 0, height = 0;
  for (UIRect* c : children) {
    width = std::max(width, ChildWidth(*c));
    height += ChildHeight(*c);
  }
  // Guarded because size() - 1 on an empty list would wrap around to a huge unsigned value.
  if (!children.empty()) height += spacing_ * static_cast<float>(children.size() - 1);
  return {Padding().Horizontal() + width, Padding().Vertical() + height};
}

void VerticalLayoutGroup::SetChildren() {
  UIRect* own = OwnRect();
  if (!own) return;
  auto children = LayoutChildren();
  if (children.empty()) return;
  Vec2 size = own->WorldRect().size();
  Vec2 align = AlignmentFractions();
  float alignX = align.x, alignY = align.y;

  // Across first: heights of wrapped text depend on the width a child gets.
  float inner = size.x - Padding().Horizontal();
  for (UIRect* c : children) {
    if (childControlWidth_) {
      float flexible = LayoutFlexible(*c, Axis::Horizontal);
      if (childForceExpandWidth_) flexible = std::max(flexible, 1.0f);
      // A flexible child fills the inner width; otherwise the preferred width is capped: 260
      // preferred in 200 gives 200.
      float w = flexible > 0 ? inner : std::min(inner, LayoutPreferredSize(*c).x);
      SetChildAlongAxis(*c, Axis::Horizontal, GetStartOffset(Axis::Horizontal, w), w);
    } else {
      float w = c->WorldRect().width;
      SetChildAlongAxis(*c, Axis::Horizontal, Padding().left + (inner - w) * alignX);
    }
  }

  std::vector<float> heights, flex;
  float total = Padding().Vertical() + spacing_ * static_cast<float>(children.size() - 1);
  float totalFlex = 0;
  for (UIRect* c : children) {
    heights.push_back(ChildHeight(*c));
    float f = LayoutFlexible(*c, Axis::Vertical);
    if (childForceExpandHeight_) f = std::max(f, 1.0f);
    flex.push_back(f);
    total += heights.back();
    totalFlex += f;
  }
  float pos = Padding().top;
  float perFlex = 0;
  // With height 100, no padding, spacing 10 and two flexible children of 20, total is 50 and
  // surplus 50; each slot grows by 25 to 45, at 0 and 55. Without surplus nothing shrinks, and
  // children may run past the bottom.
  float surplus = size.y - total;
  if (surplus > 0) {
    if (totalFlex == 0)
      pos = GetStartOffset(Axis::Vertical, total - Padding().Vertical());
    else
      perFlex = surplus / totalFlex;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    UIRect& c = *children[i];
    float h = heights[i] + flex[i] * perFlex;
    // A child that keeps its height is aligned within its slot instead: 20 in a slot of 45 with
    // alignY 0.5 starts 12.5 lower.
    if (childControlHeight_)
      SetChildAlongAxis(c, Axis::Vertical, pos, h);
    else
      SetChildAlongAxis(c, Axis::Vertical, pos + (h - heights[i]) * alignY);
    pos += h + spacing_;
  }
}

}  // namespace tvar::ui
