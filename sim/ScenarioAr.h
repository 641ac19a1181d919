#pragma once
// The AR commands of scenario scripts (grammar in sim/SCENARIOS.md):
//   camera X Y Z YAW PITCH [ROLL]     put the AR camera there (metres, degrees)
//   wait-planes N [timeout S]         run frames until the device tracks N planes
//   wait-state CODE [timeout S]       run frames until the placement engine's state is CODE
//   expect-state CODE                 the placement engine's state is CODE now
//   expect-placed W H D               the placed box is W x H x D mm (within 1 mm) and sits
//                                     on its plane (bottom on the floor, back on the wall,
//                                     within 1 mm)
// The scenario runner parses and runs them through these two functions.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/Scenario.h"

namespace tvar::sim {

class SimArDevice;
class IPlacementProbe;

struct ScenarioArg {
  std::string_view text;
  bool quoted = false;
};

// Parses `name args...` into `c` when it is an AR command: nullopt when it is not one, else
// whether it parsed (with the reason in `error`).
std::optional<bool> ParseArCommand(std::string_view name, std::span<const ScenarioArg> args,
                                   double defaultTimeout, ScenarioCommand& c, std::string& error);

struct ScenarioArContext {
  SimArDevice* device = nullptr;
  const IPlacementProbe* probe = nullptr;
  std::function<bool()> frame;   // runs one frame; false when no frame could run
  std::function<double()> time;  // the engine's frame time
  std::function<bool()> overBudget;
};

// Runs an AR command; false with the reason.
bool ExecuteArCommand(const ScenarioCommand& c, const ScenarioArContext& ctx, std::string& error);

}  // namespace tvar::sim
