#pragma once
// What scenario scripts read of the app's placement engine (wait-state, expect-state,
// expect-placed), without the simulator knowing the system's types: the app implements this
// over its placement engine and hands it to the scenario runner (ScenarioCallbacks::placement).

#include <optional>

#include "engine/Math.h"

namespace tvar::sim {

// Where a placed instance is meant to sit: its box bottom on a floor plane, or its back on a
// wall plane.
enum class PlacementSeat { None, Floor, Wall };

struct PlacedInstance {
  Vec3 boxCentre;  // world metres: the centre of the instance's box volume
  // World metres along the instance's own axes: width (x), height (y), depth (z); the box
  // volume's size times the instance's world scale.
  Vec3 boxSize;
  Quat rotation;  // world: the instance's forward (z) faces out of the wall or to the viewer
  PlacementSeat seat = PlacementSeat::None;
};

class IPlacementProbe {
 public:
  virtual ~IPlacementProbe() = default;
  // The placement engine's state code; none while no placement engine exists (the AR scene
  // is not loaded).
  virtual std::optional<int> State() const = 0;
  // The placed instance; none before a placement or without a placement engine.
  virtual std::optional<PlacedInstance> Placed() const = 0;
};

}  // namespace tvar::sim
