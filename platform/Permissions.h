#pragma once
// Runtime permissions kind: check or request a list of permission names, one answer per name:
// 0 denied, 1 granted, 2 not granted but may be asked again.

#include <string>
#include <vector>

namespace tvar {

class IPermissions {
 public:
  virtual ~IPermissions() = default;
  virtual std::vector<int> Check(const std::vector<std::string>& names) = 0;
  // Asks the user; the answer arrives in the same call on this platform.
  virtual std::vector<int> Request(const std::vector<std::string>& names) = 0;
};

}  // namespace tvar
