/*
 * Enters the UI component types into a type registry, one call per type, so that scene data can
 * use them.
 */
#include "engine/ui/UiTypes.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace tvar::ui {

// Giving a component a Describe function does not enter it here; a new type needs its own line.
void RegisterUiTypes(TypeRegistry& registry) {
  registry.Register<Canvas>();
  registry.Register<UIRect>();
  registry.Register<Text>();
  registry.Register<Image>();
  registry.Register<RawImage>();
  registry.Register<RectMask2D>();
  registry.Register<Button>();
  registry.Register<Dropdown>();
  // This type and DropdownBlocker have no include named after them; they arrive through the
  // headers above.
  registry.Register<DropdownItem>();
  registry.Register<DropdownBlocker>();
  registry.Register<GridLayoutGroup>();
  registry.Register<VerticalLayoutGroup>();
  registry.Register<LayoutElement>();
  registry.Register<ScrollRect>();
  registry.Register<EventSystem>();
}

}  // namespace tvar::ui
