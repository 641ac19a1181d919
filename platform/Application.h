#pragma once
// Application kind: open a web address in the browser, quit the app.

#include <string>

namespace tvar {

class IApplication {
 public:
  virtual ~IApplication() = default;
  virtual void OpenURL(const std::string& url) = 0;
  virtual void Quit() = 0;
};

}  // namespace tvar
