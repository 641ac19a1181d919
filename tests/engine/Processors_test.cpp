// Background work below the frame thread: the step runs on a thread of its own at a lower
// priority, the caller's priority stays, and a failure reaches the caller.

#include "engine/Processors.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace tvar {
namespace {

int OwnNice() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST(Processors, WorkRunsBelowTheCallerOnAThreadOfItsOwnAndFailuresComeBack) {
  const int before = OwnNice();
  std::thread::id ranOn;
  int niceThere = 0, niceOfItsThreads = 0;
  RunBelowFrameThread([&] {
    ranOn = std::this_thread::get_id();
    niceThere = OwnNice();
    // The threads it starts (the PNG writer's) inherit it.
    std::thread([&] { niceOfItsThreads = OwnNice(); }).join();
  });
  EXPECT_NE(ranOn, std::this_thread::get_id());
  // Nice 10; a caller already as low or lower (a `nice`d test run) cannot be gone below.
  if (before < 10) {
    EXPECT_EQ(niceThere, 10);
  }
  EXPECT_EQ(niceOfItsThreads, niceThere);
  EXPECT_EQ(OwnNice(), before) << "the caller keeps its priority";
  EXPECT_GE(UsableProcessors(), 1u);

  EXPECT_THROW(RunBelowFrameThread([] { throw std::runtime_error("no room"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace tvar
