#pragma once
// The scenario runner's view of the placement engine of the loaded AR scene: its state code
// and the placed instance's box in the world (wait-state, expect-state, expect-placed).

#include <optional>

#include "engine/Engine.h"
#include "sim/PlacementProbe.h"

namespace tvar::app {

class GenObjectProbe final : public sim::IPlacementProbe {
 public:
  explicit GenObjectProbe(const Engine& engine) : engine_(engine) {}
  std::optional<int> State() const override;
  // The box of the instance's root box volume, moved by the instance's world pose and scaled
  // by its world scale. The seat follows the plane the engine placed it on.
  std::optional<sim::PlacedInstance> Placed() const override;

 private:
  const Engine& engine_;
};

}  // namespace tvar::app
