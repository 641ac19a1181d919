#include "engine/ui/VerticalLayoutGroup.h"

#include <algorithm>

namespace tvar::ui {

void VerticalLayoutGroup::Describe(TypeTable<VerticalLayoutGroup>& t) {
  t.Name("VerticalLayoutGroup")
      .Field("spacing", &VerticalLayoutGroup::spacing)
      .Field("childControlWidth", &VerticalLayoutGroup::childControlWidth)
      .Field("childControlHeight", &VerticalLayoutGroup::childControlHeight)
      .Field("childForceExpandWidth", &VerticalLayoutGroup::childForceExpandWidth)
      .Field("childForceExpandHeight", &VerticalLayoutGroup::childForceExpandHeight);
  DescribeLayoutGroup(t);
}

float VerticalLayoutGroup::ChildWidth(const UIRect& child) const {
  return childControlWidth ? LayoutPreferredSize(child).x : child.WorldRect().width;
}

float VerticalLayoutGroup::ChildHeight(const UIRect& child) const {
  return childControlHeight ? LayoutPreferredSize(child).y : child.WorldRect().height;
}

Vec2 VerticalLayoutGroup::PreferredSize() const {
  auto children = LayoutChildren();
  float width = 0, height = 0;
  for (UIRect* c : children) {
    width = std::max(width, ChildWidth(*c));
    height += ChildHeight(*c);
  }
  if (!children.empty()) height += spacing * static_cast<float>(children.size() - 1);
  return {padding.Horizontal() + width, padding.Vertical() + height};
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
  float inner = size.x - padding.Horizontal();
  for (UIRect* c : children) {
    if (childControlWidth) {
      float flexible = LayoutFlexible(*c, Axis::Horizontal);
      if (childForceExpandWidth) flexible = std::max(flexible, 1.0f);
      float w = flexible > 0 ? inner : std::min(inner, LayoutPreferredSize(*c).x);
      SetChildAlongAxis(*c, Axis::Horizontal, GetStartOffset(Axis::Horizontal, w), w);
    } else {
      float w = c->WorldRect().width;
      SetChildAlongAxis(*c, Axis::Horizontal, padding.left + (inner - w) * alignX);
    }
  }

  std::vector<float> heights, flex;
  float total = padding.Vertical() + spacing * static_cast<float>(children.size() - 1);
  float totalFlex = 0;
  for (UIRect* c : children) {
    heights.push_back(ChildHeight(*c));
    float f = LayoutFlexible(*c, Axis::Vertical);
    if (childForceExpandHeight) f = std::max(f, 1.0f);
    flex.push_back(f);
    total += heights.back();
    totalFlex += f;
  }
  float pos = padding.top;
  float perFlex = 0;
  float surplus = size.y - total;
  if (surplus > 0) {
    if (totalFlex == 0)
      pos = GetStartOffset(Axis::Vertical, total - padding.Vertical());
    else
      perFlex = surplus / totalFlex;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    UIRect& c = *children[i];
    float h = heights[i] + flex[i] * perFlex;
    if (childControlHeight)
      SetChildAlongAxis(c, Axis::Vertical, pos, h);
    else
      SetChildAlongAxis(c, Axis::Vertical, pos + (h - heights[i]) * alignY);
    pos += h + spacing;
  }
}

}  // namespace tvar::ui
