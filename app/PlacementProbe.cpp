/*
 * Answers each query by looking up the csGenObject in the engine afresh and copying its values
 * out, so no pointer into a scene is kept between calls, and a scene without one gives nullopt.
 */
#include "app/PlacementProbe.h"

#include "ar/csGenObject.h"
#include "engine/scene3d/BoxVolume.h"

namespace tvar::app {

std::optional<int> GenObjectProbe::State() const {
  const csGenObject* gen = engine_.FindObjectOfType<csGenObject>();
  if (!gen) return std::nullopt;
  return gen->iState;
}

std::optional<sim::PlacedInstance> GenObjectProbe::Placed() const {
  const csGenObject* gen = engine_.FindObjectOfType<csGenObject>();
  if (!gen || !gen->objGen) return std::nullopt;
  const SceneObject& placed = *gen->objGen;
  sim::PlacedInstance out;
  Vec3 size, centre;
  if (const auto* box = placed.GetComponent<BoxVolume>()) {
    size = box->size;
    centre = box->center;
  }
  // The centre takes the full world matrix, while the size takes only the scale because the
  // rotation is returned separately: a side of 2 at scale 0.5 gives 1.
  out.boxCentre = placed.transform.LocalToWorld().MultiplyPoint(centre);
  out.boxSize = Vec3::Scale(size, placed.transform.LossyScale());
  out.rotation = placed.transform.Rotation();
  // Any plane state other than 1 or 2 gives None, for which Session's shadow source returns no
  // box.
  out.seat = gen->iPlaneState == 2   ? sim::PlacementSeat::Floor
             : gen->iPlaneState == 1 ? sim::PlacementSeat::Wall
                                     : sim::PlacementSeat::None;
  return out;
}

}  // namespace tvar::app
