/*
 * Follows the pointer from press to release and hands quick sideways swipes to the catalogue
 * screen. Init must have found the rectangle first: without it LocalPoint fails and no swipe is
 * reported.
 */
#include "catalogue/csUIMainMove.h"

#include <cmath>

#include "catalogue/csUIMain.h"
#include "platform/Input.h"

void csUIMainMove::Describe(tvar::TypeTable<csUIMainMove>& t) {
  t.Name("csUIMainMove");
}

void csUIMainMove::Init(::csUIMain* main) {
  csUIMain = main;
  rectMain = main ? main->Owner()->GetComponent<tvar::ui::UIRect>() : nullptr;
}

bool csUIMainMove::LocalPoint(tvar::Vec2 screen, tvar::Vec2& local) const {
  return rectMain && tvar::ui::ScreenPointToLocalPointInRectangle(*rectMain, screen, local);
}

// Reads rectMain unchecked, so call it only after LocalPoint has succeeded. With a height of 1920
// the list area is y < 960 - 165 = 795.
bool csUIMainMove::InListArea(tvar::Vec2 local) const {
  return local.y < rectMain->rect().height * 0.5f - kTopBand;
}

void csUIMainMove::OnUpdate() {
  const tvar::IInput* input = GetEngine()->Service<tvar::IInput>();
  if (!input) return;
  tvar::Vec2 local;
  if (input->PointerDown()) {
    fTime = 0;
    if (LocalPoint(input->PointerPosition(), local) && InListArea(local)) vec2First = local;
  }
  if (input->PointerHeld()) fTime += DeltaTime();
  if (input->PointerUp() && fTime < kMaxSeconds) {
    if (!LocalPoint(input->PointerPosition(), local) || !InListArea(local)) return;
    const tvar::Vec2 move = local - vec2First;
    const float distance = move.Length();
    // Also keeps a zero distance from reaching the division below.
    if (!(distance > kMinDistance)) return;
    const tvar::Vec2 n = move / distance;
    if (!(std::fabs(n.x) > kMinHorizontal)) return;
    if (csUIMain) csUIMain->TapMove(n.x < 0 ? -1 : +1);
  }
}
