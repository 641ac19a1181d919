#pragma once
// The UI rectangle: where an element sits inside its parent's rectangle. It is a component on
// the element's scene object; the object's Transform plays no part in UI placement.
//
// Model (the usual anchored-rectangle one):
// - anchorMin / anchorMax: fractions of the parent rectangle (0,0 lower-left, 1,1 upper-right).
//   Equal anchors pin the element to a point; different anchors stretch it with the parent.
// - pivot: the element's own reference point, as a fraction of its size.
// - anchoredPosition: the pivot's offset from the anchor reference point (the point between
//   the anchors that lies at the pivot's fractions), in canvas units.
// - sizeDelta: the size beyond the distance between the anchors. With point anchors it is
//   the size.
// - offsetMin / offsetMax: the lower-left and upper-right corners relative to the lower-left
//   and upper-right anchors. Setting them moves anchoredPosition and sizeDelta, so the other
//   corner stays where it is.
//
// Coordinate spaces:
// - local: rect(), origin at the pivot, canvas units;
// - canvas space: WorldRect(), canvas units, origin at the root canvas's lower-left corner;
// - screen: ScreenRect(), display pixels, origin lower-left, y up (canvas space times the
//   root canvas's scale factor).
// Nothing is cached: every query walks the parent chain. The parent rectangle is that of the
// nearest ancestor object with a UIRect; a root canvas's rectangle is the whole canvas.
//
// The five fields are layout inputs (LayoutInput.h): read them freely, write them through
// their setters.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/LayoutInput.h"
#include "engine/ui/Rect.h"

namespace tvar::ui {

class Canvas;

enum class Axis { Horizontal = 0, Vertical = 1 };
enum class Edge { Left, Right, Top, Bottom };

class UIRect : public Reflected<UIRect, Component> {
 public:
  static void Describe(TypeTable<UIRect>& t);

  Vec2 AnchorMin() const { return anchorMin_; }
  void SetAnchorMin(Vec2 v) { SetLayoutInput(*this, anchorMin_, v); }
  Vec2 AnchorMax() const { return anchorMax_; }
  void SetAnchorMax(Vec2 v) { SetLayoutInput(*this, anchorMax_, v); }
  // Both anchors at once.
  void SetAnchors(Vec2 min, Vec2 max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
  }
  Vec2 Pivot() const { return pivot_; }
  void SetPivot(Vec2 v) { SetLayoutInput(*this, pivot_, v); }
  Vec2 AnchoredPosition() const { return anchoredPosition_; }
  void SetAnchoredPosition(Vec2 v) { SetLayoutInput(*this, anchoredPosition_, v); }
  Vec2 SizeDelta() const { return sizeDelta_; }
  void SetSizeDelta(Vec2 v) { SetLayoutInput(*this, sizeDelta_, v); }

  Vec2 OffsetMin() const;
  void SetOffsetMin(Vec2 value);
  Vec2 OffsetMax() const;
  void SetOffsetMax(Vec2 value);

  // The local rectangle: origin at the pivot, in canvas units.
  Rect rect() const;
  // In canvas space (see above).
  Rect WorldRect() const;
  // In screen pixels.
  Rect ScreenRect() const;
  // This rectangle in canvas space, given its parent's rectangle in canvas space.
  Rect ComputeWorldRect(const Rect& parentWorld) const;

  // The rectangle of the nearest ancestor with a UIRect, or null.
  UIRect* ParentRect() const;
  // The parent rectangle's size (zero without one).
  Vec2 ParentSize() const;
  // The root canvas above (or on) this element, or null when it is on no canvas.
  Canvas* RootCanvas() const;
  // Pixels per canvas unit: the root canvas's scale factor, 1 without a canvas.
  float CanvasScale() const;

  // Sets the size along one axis, keeping the anchors (sizeDelta absorbs the difference).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Pins the element to one edge of its parent at a distance `inset`, with the given size
  // along that axis; the anchors on that axis move to the edge.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // A screen point (pixels) in this rectangle's local coordinates (origin at the pivot, canvas
  // units). False when the element is on no canvas.
  bool ScreenPointToLocalPoint(Vec2 screenPoint, Vec2& localPoint) const;
  // Whether a screen point lies inside the rectangle (lower and left edges included).
  bool ContainsScreenPoint(Vec2 screenPoint) const;

 private:
  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 anchoredPosition_;
  Vec2 sizeDelta_{100, 100};
};

// The free-function spellings of the two screen-point queries.
bool ScreenPointToLocalPointInRectangle(const UIRect& rect, Vec2 screenPoint, Vec2& localPoint);
bool RectangleContainsScreenPoint(const UIRect& rect, Vec2 screenPoint);

}  // namespace tvar::ui
