#pragma once
// What a rendering test does when this machine gives it nothing to draw on (no EGL display, no
// frame captured): on a developer's machine it is skipped, saying why; in CI (the variable CI
// set to anything but "", "0" or "false") it fails, so that a broken GL stack cannot turn every
// golden image into a silent skip.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace tvar::test {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  if (!ci) return false;
  const std::string_view v(ci);
  return !v.empty() && v != "0" && v != "false";
}

}  // namespace tvar::test

// Ends the test (from a function returning void): skipped, or failed in CI, with the reason.
#define TVAR_NOTHING_TO_DRAW(why)                             \
  do {                                                        \
    if (::tvar::test::InCi()) {                               \
      FAIL() << "nothing to draw on, and CI is set: " << why; \
    }                                                         \
    GTEST_SKIP() << why;                                      \
  } while (0)
