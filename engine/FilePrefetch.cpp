#include "engine/FilePrefetch.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tvar {

unsigned PrefetchWorkers() {
  unsigned cpus = 0;
#if defined(__linux__)
  // The processors this process may use (a container's or taskset's limit), which
  // hardware_concurrency does not see.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  if (cpus <= 2) return 1;
  return std::max(1u, std::min(cpus / 2, cpus - 1));
}

}  // namespace tvar
