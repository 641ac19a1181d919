#pragma once
// Layout groups position the shown children of their object (each a UIRect) and may size
// their own rectangle to what the children need, so that a scroll view can scroll it.
//
// When: UiSystem::UpdateCanvases brings the layouts under the root canvases up to date in the
// event step of each frame, before pointer hits are tested; CollectDrawList does it again
// before drawing, and a scroll view before it reads its content's bounds. Code that has just
// changed children and needs their rectangles in the same step calls RebuildLayout itself.
// Groups are laid out parents first; a group's preferred size is computed from its
// children's preferred sizes, so nested groups agree within one pass.
//
// Only when something changed: RebuildLayout runs a pass over its root only when the engine's
// layout revision (Engine::LayoutRevision) has moved since a pass over that root (or over an
// ancestor) last changed nothing, so a UI at rest costs no pass whatever its size. The
// revision moves with the hierarchy (objects created, destroyed, moved, reordered, shown or
// hidden; components added, enabled or disabled), with the layout inputs written through
// their setters (UIRect, the group and element settings; see LayoutInput.h), with the root
// canvas's size and scale factor, and with the texts a pass measured (their string and the
// fields that change their size, checked before each pass is skipped). A pass that changes
// rectangles moves the revision itself, so the next call runs one more: a pass that lands
// short of where the layout settles (a text measured at its old width) goes on settling in
// the next frame, and the pass that changes nothing ends it.
//
// Children that take part: shown (their own flag), with a UIRect, without a LayoutElement
// that ignores layout; in sibling order. A laid-out child's anchors on the laid-out axes are
// moved to the group's upper-left edges (the children's rectangles are what the system reads
// afterwards).
//
// Fit: horizontalFit / verticalFit PreferredSize set the group's own size on that axis to its
// preferred size (keeping its anchors; the pivot decides which edge stays). Defaults: the
// height fits, the width is left as authored.
//
// Preferred size of a child: its LayoutElement's value where set, else that of a layout group
// on it, else its text's (ITextMeasurer, at its current width), else its current size.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UiEnum.h"

namespace tvar::ui {

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  constexpr float Horizontal() const { return left + right; }
  constexpr float Vertical() const { return top + bottom; }
  constexpr bool operator==(const RectOffset&) const = default;
};

enum class FitMode { Unconstrained, PreferredSize };
std::span<const EnumName<FitMode>> UiEnumNames(FitMode);
std::span<const EnumName<Axis>> UiEnumNames(Axis);

class LayoutGroup : public Component {
 public:
  // Settings (layout inputs, see LayoutInput.h).
  const RectOffset& Padding() const { return padding_; }
  void SetPadding(const RectOffset& v) { SetLayoutInput(*this, padding_, v); }
  TextAlign ChildAlignment() const { return childAlignment_; }
  void SetChildAlignment(TextAlign v) { SetLayoutInput(*this, childAlignment_, v); }
  FitMode HorizontalFit() const { return horizontalFit_; }
  void SetHorizontalFit(FitMode v) { SetLayoutInput(*this, horizontalFit_, v); }
  FitMode VerticalFit() const { return verticalFit_; }
  void SetVerticalFit(FitMode v) { SetLayoutInput(*this, verticalFit_, v); }

  // The children that take part, in order.
  std::vector<UIRect*> LayoutChildren() const;
  // The size this group wants, in canvas units.
  virtual Vec2 PreferredSize() const = 0;
  // Applies the fits, then positions (and where asked, sizes) the children.
  void SetLayout();

  template <class T>
  static void DescribeLayoutGroup(TypeTable<T>& t);

 protected:
  LayoutGroup() = default;
  LayoutGroup(const LayoutGroup&) = default;
  virtual void SetChildren() = 0;

  UIRect* OwnRect() const;
  // childAlignment as fractions of the spare room: x 0 left, 0.5 centre, 1 right; y 0 top,
  // 0.5 middle, 1 bottom.
  Vec2 AlignmentFractions() const;
  // Where content of the given size (padding excluded) starts on an axis, from the padding
  // and the child alignment; distances from the left or top edge.
  float GetStartOffset(Axis axis, float requiredSpaceWithoutPadding) const;
  // Pins a child at `pos` from the group's left (horizontal) or top (vertical) edge, with the
  // given size, or with its current size.
  static void SetChildAlongAxis(UIRect& child, Axis axis, float pos, float size);
  static void SetChildAlongAxis(UIRect& child, Axis axis, float pos);

 private:
  RectOffset padding_;
  TextAlign childAlignment_ = TextAlign::UpperLeft;
  FitMode horizontalFit_ = FitMode::Unconstrained;
  FitMode verticalFit_ = FitMode::PreferredSize;
};

// The preferred size of an element for layout (see above).
Vec2 LayoutPreferredSize(const UIRect& rect);
// How much of the spare room an element takes on an axis (its LayoutElement; 0 otherwise).
float LayoutFlexible(const UIRect& rect, Axis axis);
// Brings every enabled layout group on shown objects at or below root up to date, parents
// first: a pass unless nothing has changed (see above). Without a UI runtime on the engine
// (or for a template) it always runs the pass.
void RebuildLayout(SceneObject& root);
// The pass itself, whether or not anything changed; the UI runtime's. Callers want
// RebuildLayout.
void RunLayoutGroups(SceneObject& root);

}  // namespace tvar::ui

namespace tvar {

// Padding: {"left": l, "right": r, "top": t, "bottom": b} (missing keys 0) or [l, r, t, b].
template <>
struct FieldCodec<ui::RectOffset> {
  static std::string Read(const Value& v, LoadContext&, ui::RectOffset& out) {
    ui::RectOffset r;
    if (v.IsArray()) {
      if (v.AsArray().size() != 4) return "expects [left, right, top, bottom]";
      float f[4];
      for (size_t i = 0; i < 4; ++i) {
        if (!v.AsArray()[i].IsNumber()) return "expects [left, right, top, bottom]";
        f[i] = static_cast<float>(v.AsArray()[i].AsNumber());
      }
      r = {f[0], f[1], f[2], f[3]};
    } else if (v.IsObject()) {
      for (auto& [k, val] : v.AsObject()) {
        if (!val.IsNumber()) return k + " expects a number";
        float f = static_cast<float>(val.AsNumber());
        if (k == "left")
          r.left = f;
        else if (k == "right")
          r.right = f;
        else if (k == "top")
          r.top = f;
        else if (k == "bottom")
          r.bottom = f;
        else
          return "padding has no key " + k;
      }
    } else {
      return "expects {left, right, top, bottom}";
    }
    out = r;
    return {};
  }
};

}  // namespace tvar

namespace tvar::ui {

template <class T>
void LayoutGroup::DescribeLayoutGroup(TypeTable<T>& t) {
  t.template Field<RectOffset>("padding", &T::padding_);
  t.template Field<TextAlign>("childAlignment", &T::childAlignment_);
  t.template Field<FitMode>("horizontalFit", &T::horizontalFit_);
  t.template Field<FitMode>("verticalFit", &T::verticalFit_);
}

}  // namespace tvar::ui
