#pragma once
// Runtime permissions of the simulated device (the desktop has none of its own), in one of
// three modes chosen with --permissions:
//   granted  Check and Request answer 1 (granted) for every name.
//   denied   Check and Request answer 0 (denied) for every name.
//   ask      Check answers 2 (not granted, may be asked) for every name that has not been
//            requested yet, and 1 for every name that has; Request grants every name it is
//            given (answers 1 for each and remembers them), as a user who taps "allow" would.
// Answers come one per name, in the order of the names given.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Permissions.h"

namespace tvar::sim {

enum class PermissionMode { Granted, Denied, Ask };

// "granted", "denied" or "ask"; false for anything else.
bool ParsePermissionMode(std::string_view text, PermissionMode* out);

class SimPermissions final : public IPermissions {
 public:
  explicit SimPermissions(PermissionMode mode = PermissionMode::Granted) : mode_(mode) {}

  std::vector<int> Check(const std::vector<std::string>& names) override;
  std::vector<int> Request(const std::vector<std::string>& names) override;

  PermissionMode Mode() const { return mode_; }
  // How many times Request was called; tests of the permission panel read it.
  int RequestCount() const { return requests_; }

 private:
  PermissionMode mode_;
  std::set<std::string, std::less<>> granted_;  // ask mode: names requested so far
  int requests_ = 0;
};

}  // namespace tvar::sim
