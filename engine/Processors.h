#pragma once
// How many processors this process may run on: the affinity mask's count where the system
// has one (a container's or taskset's limit, which std::thread::hardware_concurrency does
// not see), else hardware_concurrency, and at least 1. Background work sizes its threads
// from it so that the frame thread keeps a processor to itself.

namespace tvar {

unsigned UsableProcessors();

}  // namespace tvar
