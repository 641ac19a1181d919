#pragma once
// Start-up check of the localised texts: every csLocal built from the scene data (the scenes,
// their check builds and the templates) is noted as it is built, and once the data hub has
// loaded the language table each noted text id is checked against its rows. An id that is
// not a row is an authoring error naming the file, the object path and the id, so that the
// run stops before its first frame instead of on the frame that first shows the text.

#include <cstdint>
#include <string>
#include <vector>

namespace tvar {
class Component;
class Engine;
}  // namespace tvar

namespace tvar::app {

class TextIdCheck {
 public:
  // The scene data's onComponentBuilt: notes csLocal components until Finish.
  void Observe(const std::string& file, const std::string& objectPath, const Component& c);
  // Reports every noted id that is not a row of the data hub's text rows through
  // engine.ReportAuthoringError, then stops noting: builds after start-up (the AR scene's
  // loads) are not checked again. Without a data hub nothing is checked.
  void Finish(Engine& engine);

 private:
  struct Noted {
    std::string file;
    std::string objectPath;
    std::int32_t iIndex;
  };
  std::vector<Noted> noted_;
  bool finished_ = false;
};

}  // namespace tvar::app
