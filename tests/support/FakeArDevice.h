#pragma once
// The simulated AR device with injection points, for the edge cases that detection in a room
// does not show on demand: planes of any alignment at any place, updated or removed at will.
// Everything else (raycasts against the planes, the camera, the session and visibility
// switches, the change sets) is the real device's. The default room is empty, so that only
// injected planes exist; pass a room to have detection run as well.

#include <utility>

#include "sim/SimArDevice.h"

namespace tvar::test {

class FakeArDevice : public sim::SimArDevice {
 public:
  explicit FakeArDevice(sim::Room room = EmptyRoom(), std::uint64_t seed = 1)
      : SimArDevice(std::move(room), seed) {}

  // A room without surfaces or furniture: detection finds nothing.
  static sim::Room EmptyRoom() {
    sim::Room r;
    r.name = "Empty";
    return r;
  }

  // A square plane of side `size` centred at `centre`, its normal `normal` (up for floors,
  // into the room for walls). Reported as added at the plane manager's next update.
  TrackableId InjectPlane(PlaneAlignment alignment, Vec3 centre, Vec3 normal, float size = 2) {
    return AddPlane(MakePlane(alignment, centre, normal, size));
  }
  TrackableId InjectPlane(ARPlane plane) { return AddPlane(std::move(plane)); }
  using SimArDevice::RemovePlane;
  using SimArDevice::UpdatePlane;

  static ARPlane MakePlane(PlaneAlignment alignment, Vec3 centre, Vec3 normal, float size) {
    ARPlane p;
    p.alignment = alignment;
    Vec3 n = normal.Normalized();
    Vec3 t = std::fabs(n.y) > 0.9f ? Vec3::Right() : Vec3::Cross(n, Vec3::Up()).Normalized();
    Vec3 b = Vec3::Cross(t, n);
    p.pose = {centre, Quat::LookRotation(b, n)};
    float h = size / 2;
    p.boundary = {centre - t * h - b * h, centre + t * h - b * h, centre + t * h + b * h,
                  centre - t * h + b * h};
    return p;
  }
};

}  // namespace tvar::test
