// Simulated runtime permissions in each mode.

#include <gtest/gtest.h>

#include "sim/SimPermissions.h"

namespace tvar::sim {
namespace {

// Answers come back in the order of the names asked, so storage is the first number in each
// expected pair and the camera the second.
const std::vector<std::string> kBoth = {"android.permission.WRITE_EXTERNAL_STORAGE",
                                        "android.permission.CAMERA"};

// The request stands between two checks because only Ask changes on it: both answers go from 2 to
// 1, while Granted stays at 1 and Denied at 0.
TEST(SimPermissions, AnswersOnePerNameInEachMode) {
  struct Case {
    PermissionMode mode;
    std::vector<int> check, request, checkAfter;
  } cases[] = {
      {PermissionMode::Granted, {1, 1}, {1, 1}, {1, 1}},
      {PermissionMode::Denied, {0, 0}, {0, 0}, {0, 0}},
      {PermissionMode::Ask, {2, 2}, {1, 1}, {1, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SimPermissions p(c.mode);
    EXPECT_EQ(p.Check(kBoth), c.check);
    EXPECT_EQ(p.Check(kBoth), c.check) << "checking changes nothing";
    EXPECT_EQ(p.Request(kBoth), c.request);
    EXPECT_EQ(p.Check(kBoth), c.checkAfter);
    // Each case has its own object, and one call naming two permissions counts once.
    EXPECT_EQ(p.RequestCount(), 1);
    EXPECT_TRUE(p.Check({}).empty());
  }
}

TEST(SimPermissions, AskGrantsOnlyWhatWasRequested) {
  SimPermissions p(PermissionMode::Ask);
  EXPECT_EQ(p.Request({"android.permission.CAMERA"}), std::vector<int>{1});
  // The storage permission was never requested, so it still answers 2.
  EXPECT_EQ(p.Check(kBoth), (std::vector<int>{2, 1}));
}

TEST(SimPermissions, ParsesTheMode) {
  // Starts at a value other than the first one parsed, so an untouched output would show.
  PermissionMode m = PermissionMode::Granted;
  EXPECT_TRUE(ParsePermissionMode("ask", &m));
  EXPECT_EQ(m, PermissionMode::Ask);
  EXPECT_TRUE(ParsePermissionMode("denied", &m));
  EXPECT_EQ(m, PermissionMode::Denied);
  EXPECT_TRUE(ParsePermissionMode("granted", &m));
  EXPECT_EQ(m, PermissionMode::Granted);
  EXPECT_FALSE(ParsePermissionMode("Granted", &m));
  EXPECT_FALSE(ParsePermissionMode("", &m));
}

}  // namespace
}  // namespace tvar::sim
