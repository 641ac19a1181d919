#pragma once
// Every component type that scene data may name: the engine's UI and 3D components and the
// system's behaviours.

#include "engine/TypeTable.h"

namespace tvar::app {

void RegisterEngineTypes(TypeRegistry& registry);
void RegisterSystemTypes(TypeRegistry& registry);

}  // namespace tvar::app
