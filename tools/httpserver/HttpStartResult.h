#pragma once
// What starting a server says: bound and serving, or why not. Shared by the raw test server
// and the dev server.

#include <string>

namespace tvar::tools {

struct HttpStartResult {
  bool ok = false;
  std::string error;  // why binding or listening failed
};

}  // namespace tvar::tools
