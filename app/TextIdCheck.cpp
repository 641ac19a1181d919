/*
 * Gathers the text ids of csLocal components while scenes are built, then turns the bad ones into
 * authoring errors in a single pass at Finish. The finished_ flag shared by both methods makes
 * later calls to either do nothing.
 */
#include "app/TextIdCheck.h"

#include <set>
#include <tuple>

#include "data/csData.h"
#include "data/csLocal.h"
#include "engine/Engine.h"

namespace tvar::app {

void TextIdCheck::Observe(const std::string& file, const std::string& objectPath,
                          const Component& c) {
  if (finished_) return;
  if (const auto* local = dynamic_cast<const csLocal*>(&c))
    noted_.push_back({file, objectPath, local->iIndex});
}

void TextIdCheck::Finish(Engine& engine) {
  if (finished_) return;
  // Set before the hub test, so a missing hub ends the check as well.
  finished_ = true;
  const csData* hub = csData::instance.Get();
  if (!hub) return;
  // A scene that is checked at registration and built again reports its texts once.
  std::set<std::tuple<std::string, std::string, std::int32_t>> reported;
  for (const Noted& n : noted_) {
    std::string wrong = csLocal::CheckTextId(*hub, n.iIndex);
    if (wrong.empty() || !reported.emplace(n.file, n.objectPath, n.iIndex).second) continue;
    engine.ReportAuthoringError(n.file + ": " + n.objectPath + ": csLocal.iIndex: " + wrong);
  }
  noted_.clear();
}

}  // namespace tvar::app
