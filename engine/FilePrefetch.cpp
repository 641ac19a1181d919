/*
 * Turns the usable processor count into a prefetch worker count.
 */
#include "engine/FilePrefetch.h"

#include <algorithm>

#include "engine/Processors.h"

namespace tvar {

unsigned PrefetchWorkers() {
  const unsigned cpus = UsableProcessors();
  if (cpus <= 2) return 1;
  // With 8 processors, min(4, 7) gives 4; with 3, min(1, 2) gives 1.
  return std::max(1u, std::min(cpus / 2, cpus - 1));
}

}  // namespace tvar
