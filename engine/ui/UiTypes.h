#pragma once
// Registers every UI component type with a type registry, for scene data.

#include "engine/TypeTable.h"

namespace tvar::ui {

void RegisterUiTypes(TypeRegistry& registry);

}  // namespace tvar::ui
