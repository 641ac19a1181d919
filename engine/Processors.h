#pragma once
// How many processors this process may run on: the affinity mask's count where the system
// has one (a container's or taskset's limit, which std::thread::hardware_concurrency does
// not see), else hardware_concurrency, and at least 1. Background work sizes its threads
// from it so that the frame thread keeps a processor to itself, and runs below it.

#include <functional>

namespace tvar {

unsigned UsableProcessors();

// Puts the calling thread below the frame thread and the rasteriser's threads, for background
// work whose frames drawn meanwhile must not wait for it (encoding a photo, making buffers):
// on Linux a nice value of 10, which is the thread's own and which the threads it starts
// inherit. Elsewhere nothing. A thread cannot raise itself back without privileges.
void LowerThisThreadPriority();

// Runs `work` on a new thread below the frame thread (LowerThisThreadPriority) and waits for
// it, for one heavy step of a worker whose other jobs must stay prompt (a photo's encoding on
// the thread that also makes the picture the screen shows next): the worker's own priority
// is left as it was. An exception from `work` is thrown here. Where no thread can be started,
// `work` runs on the calling thread.
void RunBelowFrameThread(const std::function<void()>& work);

}  // namespace tvar
