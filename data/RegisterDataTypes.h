#pragma once
// Makes the content-data behaviours known to scene data by their type names.

#include "platform/Scene.h"

// Registers csData and csLocal.
void RegisterDataTypes(tvar::TypeRegistry& registry);
