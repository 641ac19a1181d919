#include "engine/Processors.h"

#include <exception>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tvar {

unsigned UsableProcessors() {
  unsigned cpus = 0;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&set));
#endif
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return cpus == 0 ? 1 : cpus;
}

void LowerThisThreadPriority() {
#if defined(__linux__)
  // PRIO_PROCESS with a thread id sets that thread alone (Linux's nice value is per thread).
  // Failing leaves the thread where it was: slower frames at worst, never an error.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
}

void RunBelowFrameThread(const std::function<void()>& work) {
  std::exception_ptr failed;
  std::thread below;
  try {
    below = std::thread([&work, &failed] {
      LowerThisThreadPriority();
      try {
        work();
      } catch (...) {
        failed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    work();
    return;
  }
  below.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace tvar
