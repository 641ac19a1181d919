/*
 * Answers permission queries from the chosen mode; Request updates the remembered names and then
 * answers through Check, so the two cannot disagree.
 */
#include "sim/SimPermissions.h"

namespace tvar::sim {

bool ParsePermissionMode(std::string_view text, PermissionMode* out) {
  if (text == "granted") {
    *out = PermissionMode::Granted;
  } else if (text == "denied") {
    *out = PermissionMode::Denied;
  } else if (text == "ask") {
    *out = PermissionMode::Ask;
  } else {
    // The caller's value is left as it was.
    return false;
  }
  return true;
}

std::vector<int> SimPermissions::Check(const std::vector<std::string>& names) {
  std::vector<int> answers;
  answers.reserve(names.size());
  for (auto& n : names) {
    switch (mode_) {
      case PermissionMode::Granted:
        answers.push_back(1);
        break;
      case PermissionMode::Denied:
        answers.push_back(0);
        break;
      case PermissionMode::Ask:
        answers.push_back(granted_.count(n) ? 1 : 2);
        break;
    }
  }
  return answers;
}

std::vector<int> SimPermissions::Request(const std::vector<std::string>& names) {
  // Counts calls in all modes, not names, so an empty list adds one too.
  ++requests_;
  // Must come before Check, which would otherwise still answer 2 for new names.
  if (mode_ == PermissionMode::Ask) granted_.insert(names.begin(), names.end());
  return Check(names);
}

}  // namespace tvar::sim
