#pragma once
// Makes the diagnostics overlays known to scene data by their type names.

#include "platform/Scene.h"

// Registers csConsole and csFrame.
void RegisterDiagnosticsTypes(tvar::TypeRegistry& registry);
