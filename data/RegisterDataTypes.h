#pragma once
// Makes the content-data behaviours known to scene data by their type names.

#include "engine/TypeTable.h"

// Registers csData and csLocal.
void RegisterDataTypes(tvar::TypeRegistry& registry);
