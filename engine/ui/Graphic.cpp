/*
 * Finds an element's rectangle and decides whether it can be hit, which takes the flag, an active
 * component and a rectangle.
 */
#include "engine/ui/Graphic.h"

#include "engine/SceneObject.h"
#include "engine/ui/UIRect.h"

namespace tvar::ui {

UIRect* Graphic::GetUIRect() const {
  return Owner()->GetComponent<UIRect>();
}

bool Graphic::IsRaycastTarget() const {
  return raycastTarget && IsActiveAndEnabled() && GetUIRect() != nullptr;
}

}  // namespace tvar::ui
