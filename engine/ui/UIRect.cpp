/*
 * Converts between the stored anchors, pivot, position and size and the rectangles seen by layout
 * and input. WorldRect is the core: it climbs the parent rectangles recursively until a root
 * canvas or the topmost rectangle, and the local, screen and hit queries build on it. The
 * operations that set corners, sizes or insets solve the same equations backwards and store the
 * result through the field setters.
 */
#include "engine/ui/UIRect.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace tvar::ui {

namespace {
Vec2 Mul(Vec2 a, Vec2 b) {
  return {a.x * b.x, a.y * b.y};
}
Vec2 LerpV(Vec2 a, Vec2 b, Vec2 t) {
  return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y};
}
float& At(Vec2& v, Axis a) {
  return a == Axis::Horizontal ? v.x : v.y;
}
}  // namespace

void UIRect::Describe(TypeTable<UIRect>& t) {
  // Fields apply in authored order; offsets written after sizeDelta or anchoredPosition
  // adjust them.
  t.Name("UIRect")
      .Field("anchorMin", &UIRect::anchorMin_)
      .Field("anchorMax", &UIRect::anchorMax_)
      .Field("pivot", &UIRect::pivot_)
      .Field("anchoredPosition", &UIRect::anchoredPosition_)
      .Field("sizeDelta", &UIRect::sizeDelta_)
      .FieldWith("offsetMin",
                 [](UIRect& r, const Value& v, LoadContext& ctx) -> std::string {
                   Vec2 o;
                   if (auto err = FieldCodec<Vec2>::Read(v, ctx, o); !err.empty()) return err;
                   r.SetOffsetMin(o);
                   return {};
                 })
      .FieldWith("offsetMax", [](UIRect& r, const Value& v, LoadContext& ctx) -> std::string {
        Vec2 o;
        if (auto err = FieldCodec<Vec2>::Read(v, ctx, o); !err.empty()) return err;
        r.SetOffsetMax(o);
        return {};
      });
}

Vec2 UIRect::OffsetMin() const {
  return anchoredPosition_ - Mul(sizeDelta_, pivot_);
}

void UIRect::SetOffsetMin(Vec2 value) {
  // Taken before either setter runs, since OffsetMin reads both fields. With size 100, pivot 0.5
  // and position 0 the left offset is -50; setting -70 gives an offset of -20, size 120 and
  // position -10, and the right corner stays at 50.
  Vec2 offset = value - OffsetMin();
  SetSizeDelta(sizeDelta_ - offset);
  SetAnchoredPosition(anchoredPosition_ + Mul(offset, Vec2{1, 1} - pivot_));
}

Vec2 UIRect::OffsetMax() const {
  return anchoredPosition_ + Mul(sizeDelta_, Vec2{1, 1} - pivot_);
}

void UIRect::SetOffsetMax(Vec2 value) {
  // The mirror case: the size grows by the offset and the pivot moves by its own fraction of it.
  // With a pivot of 0 the position does not change.
  Vec2 offset = value - OffsetMax();
  SetSizeDelta(sizeDelta_ + offset);
  SetAnchoredPosition(anchoredPosition_ + Mul(offset, pivot_));
}

Rect UIRect::ComputeWorldRect(const Rect& parentWorld) const {
  Vec2 psize = parentWorld.size();
  // Along one axis, with a parent from 0 to 800, anchors 0.25 and 0.75, sizeDelta -20, pivot 0.5
  // and position 10: the size is 400 - 20 = 380, the reference point 400, and the lower edge 400 +
  // 10 - 190 = 220.
  Vec2 size = Mul(psize, anchorMax_ - anchorMin_) + sizeDelta_;
  Vec2 ref = parentWorld.min() + Mul(psize, LerpV(anchorMin_, anchorMax_, pivot_));
  Vec2 min = ref + anchoredPosition_ - Mul(size, pivot_);
  return {min.x, min.y, size.x, size.y};
}

Rect UIRect::rect() const {
  Rect w = WorldRect();
  return {-w.width * pivot_.x, -w.height * pivot_.y, w.width, w.height};
}

Rect UIRect::WorldRect() const {
  // A root canvas ignores its own anchors and size fields, and the recursion ends here.
  if (Canvas* c = Owner()->GetComponent<Canvas>(); c && c->IsRootCanvas()) {
    Vec2 s = c->Size();
    return {0, 0, s.x, s.y};
  }
  UIRect* parent = ParentRect();
  // Without a parent the empty rectangle makes the size equal sizeDelta, placed relative to the
  // origin.
  return ComputeWorldRect(parent ? parent->WorldRect() : Rect{});
}

Rect UIRect::ScreenRect() const {
  return WorldRect().Scaled(CanvasScale());
}

UIRect* UIRect::ParentRect() const {
  for (SceneObject* p = Owner()->Parent(); p; p = p->Parent())
    if (UIRect* r = p->GetComponent<UIRect>()) return r;
  return nullptr;
}

Vec2 UIRect::ParentSize() const {
  UIRect* parent = ParentRect();
  return parent ? parent->WorldRect().size() : Vec2{};
}

Canvas* UIRect::RootCanvas() const {
  return Canvas::RootCanvasOf(Owner());
}

float UIRect::CanvasScale() const {
  Canvas* c = RootCanvas();
  return c ? c->ScaleFactor() : 1.0f;
}

void UIRect::SetSizeWithCurrentAnchors(Axis axis, float size) {
  Vec2 parent = ParentSize();
  Vec2 delta = sizeDelta_;
  // The size formula solved for sizeDelta: in a parent 800 wide with anchors 0 and 1, a size of
  // 300 stores -500.
  At(delta, axis) = size - At(parent, axis) * (At(anchorMax_, axis) - At(anchorMin_, axis));
  SetSizeDelta(delta);
}

void UIRect::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  Axis axis = (edge == Edge::Top || edge == Edge::Bottom) ? Axis::Vertical : Axis::Horizontal;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  Vec2 min = anchorMin_, max = anchorMax_, delta = sizeDelta_, position = anchoredPosition_;
  At(min, axis) = anchor;
  At(max, axis) = anchor;
  At(delta, axis) = size;
  float p = At(pivot_, axis);
  // The position is measured from the edge to the pivot, so it is negative at the top and right
  // for a positive inset. Top with inset 10, size 50 and pivot 0.5 gives -35, so the element spans
  // -60 to -10 from that edge.
  At(position, axis) = end ? -inset - size * (1 - p) : inset + size * p;
  SetAnchors(min, max);
  SetSizeDelta(delta);
  SetAnchoredPosition(position);
}

bool UIRect::ScreenPointToLocalPoint(Vec2 screenPoint, Vec2& localPoint) const {
  Canvas* c = RootCanvas();
  if (!c) return false;
  float scale = c->ScaleFactor();
  // Written as a negation so that NaN is refused along with zero and negative scales. localPoint
  // is left untouched on failure.
  if (!(scale > 0)) return false;
  Rect w = WorldRect();
  Vec2 pivotPos = w.min() + Mul(w.size(), pivot_);
  localPoint = screenPoint / scale - pivotPos;
  return true;
}

bool UIRect::ContainsScreenPoint(Vec2 screenPoint) const {
  // CanvasScale falls back to 1 without a canvas, so the rectangle test alone could still report a
  // hit.
  if (!RootCanvas()) return false;
  return ScreenRect().Contains(screenPoint);
}

bool ScreenPointToLocalPointInRectangle(const UIRect& rect, Vec2 screenPoint, Vec2& localPoint) {
  return rect.ScreenPointToLocalPoint(screenPoint, localPoint);
}

bool RectangleContainsScreenPoint(const UIRect& rect, Vec2 screenPoint) {
  return rect.ContainsScreenPoint(screenPoint);
}

}  // namespace tvar::ui
