// Without anything to draw on, a golden test is skipped on a developer's machine and fails in CI.
#include "tests/support/NoFrame.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tvar::test {
namespace {

// Sets the CI variable to each spelling of yes and no and checks how it is read, then checks that
// drawing on nothing while it is set is a fatal failure. A scoped object holds the variable for
// one block and puts the earlier value, or its absence, back at the end.
class ScopedCi {
 public:
  explicit ScopedCi(const char* value) {
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("CI")) old_ = old;
    if (value)
      ::setenv("CI", value, 1);
    else
      ::unsetenv("CI");
  }
  ~ScopedCi() {
    if (old_)
      ::setenv("CI", old_->c_str(), 1);
    else
      ::unsetenv("CI");
  }

 private:
  std::optional<std::string> old_;
};

void DrawOnNothing() {
  TVAR_NOTHING_TO_DRAW("no EGL display: test");
}

TEST(NoFrame, CiIsReadFromTheEnvironment) {
  struct Case {
    const char* value;
    bool ci;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"false", false},
               {"true", true},   {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ScopedCi ci(c.value);
    EXPECT_EQ(InCi(), c.ci);
  }
}

TEST(NoFrame, InCiNothingToDrawOnIsAFailure) {
  ScopedCi ci("true");
  EXPECT_FATAL_FAILURE(DrawOnNothing(), "nothing to draw on, and CI is set: no EGL display: test");
}

}  // namespace
}  // namespace tvar::test
