/*
 * Hands both data behaviours to the registry, the hub first.
 */
#include "data/RegisterDataTypes.h"

#include "data/csData.h"
#include "data/csLocal.h"

void RegisterDataTypes(tvar::TypeRegistry& registry) {
  registry.Register<csData>();
  registry.Register<csLocal>();
}
