/*
 * Adds both overlay types to the registry that the caller passes in.
 */
#include "diagnostics/RegisterDiagnosticsTypes.h"

#include "diagnostics/csConsole.h"
#include "diagnostics/csFrame.h"

void RegisterDiagnosticsTypes(tvar::TypeRegistry& registry) {
  registry.Register<csConsole>();
  registry.Register<csFrame>();
}
