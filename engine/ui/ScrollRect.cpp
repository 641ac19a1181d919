/*
 * Scrolls a content rectangle within a view by measuring both, computing how far the content has
 * left the view and writing a corrected anchored position. Drag handlers place the content
 * relative to a start point; OnUpdate turns that movement into velocity or, with no drag, applies
 * spring and inertia, then notifies listeners. Both paths rebuild the layout first, because
 * UpdateBounds and CalculateOffset work from the content's current rectangle.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/SceneObject.h"
#include "engine/ui/LayoutGroup.h"

namespace tvar::ui {

std::span<const EnumName<MovementType>> UiEnumNames(MovementType) {
  static constexpr EnumName<MovementType> n[] = {{"Unrestricted", MovementType::Unrestricted},
                                                 {"Elastic", MovementType::Elastic},
                                                 {"Clamped", MovementType::Clamped}};
  return n;
}

void ScrollRect::Describe(TypeTable<ScrollRect>& t) {
  t.Name("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("elasticity", &ScrollRect::elasticity)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate)
      .Field("onValueChanged", &ScrollRect::onValueChanged)
      .Op("StopMovement", &ScrollRect::StopMovement);
}

namespace {
float& At(Vec2& v, int axis) {
  return axis == 0 ? v.x : v.y;
}
float Get(Vec2 v, int axis) {
  return axis == 0 ? v.x : v.y;
}

// Maps an overshoot to the smaller distance shown, keeping its sign and staying below viewSize.
// With a view of 200, an overshoot of 100 gives 1 - 1/1.275, about 0.216, so about 43 units.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  float sign = overStretching < 0 ? -1.0f : 1.0f;
  return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * sign;
}

// A critically damped spring towards target (the usual game-maths smooth damp).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float output = target + (change + temp) * e;
  // An output past the target is snapped to it, and the velocity becomes zero because output then
  // equals the target, so the spring does not swing through.
  if ((originalTo - current > 0) == (output > originalTo)) {
    output = originalTo;
    velocity = dt > 0 ? (output - originalTo) / dt : 0;
  }
  return output;
}
}  // namespace

UIRect* ScrollRect::ViewRect() const {
  if (UIRect* v = viewport.Get()) return v;
  return Owner()->GetComponent<UIRect>();
}

void ScrollRect::UpdateBounds(Bounds& view, Bounds& cb) const {
  UIRect* v = ViewRect();
  UIRect* c = content.Get();
  Rect vr = v ? v->WorldRect() : Rect{};
  view = {vr.min(), vr.max()};
  if (!c) {
    cb = view;
    return;
  }
  Rect cr = c->WorldRect();
  Vec2 size = cr.size();
  Vec2 center = cr.center();
  // Content smaller than the view is treated as filling it, placed by its pivot.
  Vec2 excess = view.Size() - size;
  // A pivot of 0 keeps the left edge: content 0 to 60 in a view 0 to 100 has an excess of 40, its
  // centre moves from 30 to 50 and the bounds become 0 to 100.
  if (excess.x > 0) {
    center.x -= excess.x * (c->Pivot().x - 0.5f);
    size.x = view.Size().x;
  }
  if (excess.y > 0) {
    center.y -= excess.y * (c->Pivot().y - 0.5f);
    size.y = view.Size().y;
  }
  cb = {center - size * 0.5f, center + size * 0.5f};
}

// Returns the correction that makes the content, once shifted by delta, cover the view again; zero
// on a disabled axis or within 0.001 of the edge. Content from 10 to 210 over a view from 0 to 100
// gives -10. UpdateBounds makes the content at least as large as the view, so only one end per
// axis can need correcting.
Vec2 ScrollRect::CalculateOffset(const Bounds& view, const Bounds& cb, Vec2 delta) const {
  Vec2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Vec2 min = cb.min, max = cb.max;
  if (horizontal) {
    min.x += delta.x;
    max.x += delta.x;
    float maxOffset = view.max.x - max.x;
    float minOffset = view.min.x - min.x;
    if (minOffset < -0.001f)
      offset.x = minOffset;
    else if (maxOffset > 0.001f)
      offset.x = maxOffset;
  }
  if (vertical) {
    min.y += delta.y;
    max.y += delta.y;
    float maxOffset = view.max.y - max.y;
    float minOffset = view.min.y - min.y;
    if (maxOffset > 0.001f)
      offset.y = maxOffset;
    else if (minOffset < -0.001f)
      offset.y = minOffset;
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vec2 position) {
  UIRect* c = content.Get();
  if (!c) return;
  if (!horizontal) position.x = c->AnchoredPosition().x;
  if (!vertical) position.y = c->AnchoredPosition().y;
  c->SetAnchoredPosition(position);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {
  velocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (!IsActiveAndEnabled() || !content) return;
  if (*dragging_) return;  // one pointer drives the view
  UIRect* v = ViewRect();
  if (!v) return;
  Vec2 local;
  if (!v->ScreenPointToLocalPoint(eventData.position, local)) return;
  // Both start points stay fixed during the drag, so OnDrag computes an absolute position and
  // clamping does not accumulate over frames.
  state_->pointerStart = local;
  state_->contentStart = content->AnchoredPosition();
  state_->dragPointer = eventData.pointerId;
  *dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!*dragging_ || eventData.pointerId != state_->dragPointer || !IsActiveAndEnabled()) return;
  UIRect* v = ViewRect();
  UIRect* c = content.Get();
  if (!v || !c) return;
  Vec2 local;
  if (!v->ScreenPointToLocalPoint(eventData.position, local)) return;
  RebuildLayout(*c->Owner());
  Bounds view, cb;
  UpdateBounds(view, cb);
  Vec2 position = state_->contentStart + (local - state_->pointerStart);
  // The bounds describe the content where it is now, so the delta is taken from its current
  // position, not from contentStart.
  Vec2 offset = CalculateOffset(view, cb, position - c->AnchoredPosition());
  position += offset;
  // The offset has put the position at the edge; subtracting the damped offset moves it back out
  // by the reduced distance.
  if (movementType == MovementType::Elastic) {
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.Size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.Size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
  if (eventData.pointerId == state_->dragPointer) *dragging_ = false;
}

void ScrollRect::OnDisable() {
  *dragging_ = false;
  velocity = {};
  // Makes the first update after re-enabling skip the velocity measurement, which would otherwise
  // use a position from before the disable.
  state_->havePrev = false;
}

void ScrollRect::OnUpdate() {
  UIRect* c = content.Get();
  if (!c) return;
  RebuildLayout(*c->Owner());
  float dt = DeltaTime();
  Bounds view, cb;
  UpdateBounds(view, cb);
  Vec2 offset = CalculateOffset(view, cb, {});
  const Vec2 before = c->AnchoredPosition();
  if (!*dragging_ && dt > 0 && (offset != Vec2{} || velocity != Vec2{})) {
    Vec2 position = before;
    for (int axis = 0; axis < 2; ++axis) {
      if (movementType == MovementType::Elastic && Get(offset, axis) != 0) {
        float speed = Get(velocity, axis);
        At(position, axis) = SmoothDamp(Get(before, axis), Get(before, axis) + Get(offset, axis),
                                        speed, elasticity, dt);
        if (std::fabs(speed) < 1) speed = 0;
        At(velocity, axis) = speed;
      } else if (inertia) {
        // Raising the rate to dt makes the decay independent of frame rate: at 0.135, a velocity
        // of 100 falls to 13.5 after one second.
        At(velocity, axis) *= std::pow(decelerationRate, dt);
        if (std::fabs(Get(velocity, axis)) < 1) At(velocity, axis) = 0;
        At(position, axis) += Get(velocity, axis) * dt;
      } else {
        At(velocity, axis) = 0;
      }
    }
    if (movementType == MovementType::Clamped) {
      // The bounds were measured before this step, so its movement is passed as delta.
      offset = CalculateOffset(view, cb, position - before);
      position += offset;
    }
    SetContentAnchoredPosition(position);
  }
  if (*dragging_ && inertia && dt > 0 && state_->havePrev) {
    Vec2 newVelocity = (c->AnchoredPosition() - state_->prevPosition) / dt;
    // With dt 0.02 the velocity moves 0.2 of the way to the latest measurement, which smooths
    // jitter; holding the pointer still lets it fade before release.
    velocity = Vec2::Lerp(velocity, newVelocity, Clamp01(dt * 10));
  }
  if (!horizontal) velocity.x = 0;
  if (!vertical) velocity.y = 0;
  const Vec2 now = c->AnchoredPosition();
  bool moved = !state_->havePrev || now != state_->prevPosition || now != before;
  // Stored before the listeners run, so a position they set counts as movement in the next update.
  state_->prevPosition = now;
  state_->havePrev = true;
  if (moved && (onValueChanged.ListenerCount() || onValueChanged.PersistentCount())) {
    Vec2 n = NormalizedPosition();
    onValueChanged.Invoke(n.x, n.y);
  }
}

Vec2 ScrollRect::NormalizedPosition() const {
  Bounds view, cb;
  UpdateBounds(view, cb);
  Vec2 out;
  for (int axis = 0; axis < 2; ++axis) {
    float hidden = Get(cb.Size(), axis) - Get(view.Size(), axis);
    if (hidden <= 0.0001f)
      At(out, axis) = Get(view.min, axis) > Get(cb.min, axis) ? 1.0f : 0.0f;
    else
      At(out, axis) = (Get(view.min, axis) - Get(cb.min, axis)) / hidden;
  }
  return out;
}

// Neither clamps the value nor checks the horizontal and vertical flags. With view.min 0, 200
// hidden and value 0.75, targetMin is -150; if cb.min is -50, the content moves by -100.
void ScrollRect::SetNormalizedAxis(float value, int axis) {
  UIRect* c = content.Get();
  if (!c) return;
  RebuildLayout(*c->Owner());
  Bounds view, cb;
  UpdateBounds(view, cb);
  float hidden = Get(cb.Size(), axis) - Get(view.Size(), axis);
  float targetMin = Get(view.min, axis) - value * hidden;
  Vec2 position = c->AnchoredPosition();
  At(position, axis) += targetMin - Get(cb.min, axis);
  c->SetAnchoredPosition(position);
  // Keeps leftover inertia from carrying the content off the requested position.
  At(velocity, axis) = 0;
}

void ScrollRect::SetNormalizedPosition(Vec2 value) {
  SetNormalizedAxis(value.x, 0);
  SetNormalizedAxis(value.y, 1);
}
void ScrollRect::SetHorizontalNormalizedPosition(float v) {
  SetNormalizedAxis(v, 0);
}
void ScrollRect::SetVerticalNormalizedPosition(float v) {
  SetNormalizedAxis(v, 1);
}

}  // namespace tvar::ui
