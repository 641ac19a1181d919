// Fuzz target: the scenario-script parser takes any bytes without crashing, and what it
// accepts is within the limits it promises.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tvar::sim;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ScenarioParse p = ParseScenario(text, "fuzz.txt");
  for (const ScenarioCommand& c : p.scenario.commands) {
    bool within = c.line > 0 && c.seconds >= 0 && c.seconds <= kScenarioMaxSeconds &&
                  std::isfinite(c.from.x) && std::isfinite(c.to.y) &&
                  std::abs(c.target.point.x) <= kScenarioMaxCoordinate &&
                  std::abs(c.target.point.y) <= kScenarioMaxCoordinate &&
                  (c.op != ScenarioOp::Frames || (c.number >= 0 && c.number <= kScenarioMaxFrames));
    if (!within) std::abort();
  }
  return 0;
}
