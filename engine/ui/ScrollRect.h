#pragma once
// Scroll view: moves its content rectangle inside its viewport by pointer drags (a drag that
// starts on any child bubbles here, the nearest drag handler), with inertia after release and
// an elastic or clamped hold at the ends.
//
// - content: the moving rectangle (normally a child of the viewport, sized by a layout group).
//   Its anchoredPosition is "the content position".
// - viewport: the visible window; this object's own rectangle when not set.
// - Dragging moves the content by the pointer's movement in canvas units, on the enabled axes.
//   Beyond an end, Elastic gives a rubber-band resistance, Clamped stops at the end.
// - After release, with inertia, the content goes on at `velocity` (canvas units per second,
//   measured while dragging), which decays by decelerationRate per second
//   (v <- v * rate ^ dt) and stops below 1 unit per second. Elastic pulls an overshoot back
//   with a critically damped spring of time `elasticity`.
// - StopMovement() zeroes the velocity; with the content then set inside the bounds, nothing
//   moves. A new press on the view also stops it.
// - normalizedPosition: 0 at the left/bottom end, 1 at the right/top end, per axis.
// The motion runs in the behaviour's each-frame step on the engine's frame time.

#include "engine/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Transient.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UiEnum.h"

namespace tvar::ui {

enum class MovementType { Unrestricted, Elastic, Clamped };
std::span<const EnumName<MovementType>> UiEnumNames(MovementType);

class ScrollRect : public Reflected<ScrollRect, Behaviour>,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
 public:
  static void Describe(TypeTable<ScrollRect>& t);

  Ref<UIRect> content;
  Ref<UIRect> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  // Canvas units per second. Set by dragging and decayed by inertia; code may set it.
  Vec2 velocity;
  // Called with normalizedPosition whenever the content moves.
  UIEvent<float, float> onValueChanged;

  void StopMovement() { velocity = {}; }
  bool IsDragging() const { return *dragging_; }

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 value);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float v);
  void SetVerticalNormalizedPosition(float v);

  // The viewport's rectangle: viewport, or this object's own.
  UIRect* ViewRect() const;

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;

 protected:
  void OnUpdate() override;
  void OnDisable() override;

 private:
  struct Bounds {
    Vec2 min, max;
    Vec2 Size() const { return max - min; }
  };
  struct State {
    bool dragging = false;
    int dragPointer = 0;
    Vec2 pointerStart;  // local point in the view at the drag's start
    Vec2 contentStart;  // content position at the drag's start
    Vec2 prevPosition;
    bool havePrev = false;
  };
  void UpdateBounds(Bounds& view, Bounds& contentBounds) const;
  Vec2 CalculateOffset(const Bounds& view, const Bounds& contentBounds, Vec2 delta) const;
  void SetContentAnchoredPosition(Vec2 position);
  void SetNormalizedAxis(float value, int axis);

  Transient<bool> dragging_;
  Transient<State> state_;
};

}  // namespace tvar::ui
