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
      .Field("anchorMin", &UIRect::anchorMin)
      .Field("anchorMax", &UIRect::anchorMax)
      .Field("pivot", &UIRect::pivot)
      .Field("anchoredPosition", &UIRect::anchoredPosition)
      .Field("sizeDelta", &UIRect::sizeDelta)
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
  return anchoredPosition - Mul(sizeDelta, pivot);
}

void UIRect::SetOffsetMin(Vec2 value) {
  Vec2 offset = value - OffsetMin();
  sizeDelta -= offset;
  anchoredPosition += Mul(offset, Vec2{1, 1} - pivot);
}

Vec2 UIRect::OffsetMax() const {
  return anchoredPosition + Mul(sizeDelta, Vec2{1, 1} - pivot);
}

void UIRect::SetOffsetMax(Vec2 value) {
  Vec2 offset = value - OffsetMax();
  sizeDelta += offset;
  anchoredPosition += Mul(offset, pivot);
}

Rect UIRect::ComputeWorldRect(const Rect& parentWorld) const {
  Vec2 psize = parentWorld.size();
  Vec2 size = Mul(psize, anchorMax - anchorMin) + sizeDelta;
  Vec2 ref = parentWorld.min() + Mul(psize, LerpV(anchorMin, anchorMax, pivot));
  Vec2 min = ref + anchoredPosition - Mul(size, pivot);
  return {min.x, min.y, size.x, size.y};
}

Rect UIRect::rect() const {
  Rect w = WorldRect();
  return {-w.width * pivot.x, -w.height * pivot.y, w.width, w.height};
}

Rect UIRect::WorldRect() const {
  if (Canvas* c = Owner()->GetComponent<Canvas>(); c && c->IsRootCanvas()) {
    Vec2 s = c->Size();
    return {0, 0, s.x, s.y};
  }
  UIRect* parent = ParentRect();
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
  At(sizeDelta, axis) = size - At(parent, axis) * (At(anchorMax, axis) - At(anchorMin, axis));
}

void UIRect::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  Axis axis = (edge == Edge::Top || edge == Edge::Bottom) ? Axis::Vertical : Axis::Horizontal;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  At(anchorMin, axis) = anchor;
  At(anchorMax, axis) = anchor;
  At(sizeDelta, axis) = size;
  float p = At(pivot, axis);
  At(anchoredPosition, axis) = end ? -inset - size * (1 - p) : inset + size * p;
}

bool UIRect::ScreenPointToLocalPoint(Vec2 screenPoint, Vec2& localPoint) const {
  Canvas* c = RootCanvas();
  if (!c) return false;
  float scale = c->ScaleFactor();
  if (!(scale > 0)) return false;
  Rect w = WorldRect();
  Vec2 pivotPos = w.min() + Mul(w.size(), pivot);
  localPoint = screenPoint / scale - pivotPos;
  return true;
}

bool UIRect::ContainsScreenPoint(Vec2 screenPoint) const {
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
