/*
 * Builds box rooms in code, either empty or furnished as a default living room. The dimensions fix
 * the corners of six surfaces first; the door, window and camera are then placed from the same
 * half extents. Room files start from such a box too: ParseRoom calls BuildBoxRoom and replaces
 * parts of the result.
 */
#include "sim/Room.h"

#include <algorithm>

namespace tvar::sim {

namespace {

RoomMaterial Wood() {
  return {"wood", {0.55f, 0.38f, 0.24f}, 40};
}
RoomMaterial Paint() {
  return {"paint", {0.86f, 0.84f, 0.79f}, 6};
}
// Darker in features than the walls: 2 per square metre against 6. A room file that names "paint"
// for its ceiling gets the table's 6 instead.
RoomMaterial CeilingPaint() {
  return {"paint", {0.93f, 0.93f, 0.91f}, 2};
}

}  // namespace

Room BuildBoxRoom(float width, float depth, float height, std::string name) {
  Room r;
  r.name = std::move(name);
  r.size = {width, height, depth};
  float x = width / 2, z = depth / 2, h = height;
  auto add = [&](std::string n, PlaneAlignment a, Vec3 normal, std::vector<Vec3> poly,
                 RoomMaterial m) {
    RoomSurface s;
    s.name = std::move(n);
    s.alignment = a;
    s.normal = normal;
    s.polygon = std::move(poly);
    s.material = m;
    r.surfaces.push_back(std::move(s));
  };
  // The order of these calls matters: ParseRoom takes default materials from surfaces 0, 1 and 2
  // as floor, ceiling and walls.
  add("floor", PlaneAlignment::HorizontalUp, {0, 1, 0},
      {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}}, Wood());
  add("ceiling", PlaneAlignment::HorizontalDown, {0, -1, 0},
      {{-x, h, -z}, {-x, h, z}, {x, h, z}, {x, h, -z}}, CeilingPaint());
  add("north", PlaneAlignment::Vertical, {0, 0, -1}, {{-x, 0, z}, {x, 0, z}, {x, h, z}, {-x, h, z}},
      Paint());
  add("south", PlaneAlignment::Vertical, {0, 0, 1},
      {{x, 0, -z}, {-x, 0, -z}, {-x, h, -z}, {x, h, -z}}, Paint());
  add("east", PlaneAlignment::Vertical, {-1, 0, 0}, {{x, 0, z}, {x, 0, -z}, {x, h, -z}, {x, h, z}},
      Paint());
  add("west", PlaneAlignment::Vertical, {1, 0, 0},
      {{-x, 0, -z}, {-x, 0, z}, {-x, h, z}, {-x, h, -z}}, Paint());

  // A door in the south wall near its west end and a window in the east wall, scaled down for
  // small rooms so that both fit.
  float doorW = std::min(0.9f, width * 0.4f), doorH = std::min(2.0f, height - 0.1f);
  // At width 5 the door is 0.9 wide and starts 0.5 from the west corner, so its centre is at x =
  // -2.5 + 0.5 + 0.45 = -1.55.
  RoomOpening door{"door", "south", {-x + std::min(0.6f, width * 0.1f) + doorW / 2, doorH / 2, -z},
                   doorW,  doorH,   {"wood", {0.93f, 0.92f, 0.88f}, 0}};
  r.openings.push_back(door);
  float winW = std::min(1.6f, depth * 0.5f), winH = std::min(1.3f, height * 0.45f);
  // Keeps at least 0.2 m of wall above the window.
  float sill = std::min(0.9f, height - winH - 0.2f);
  r.openings.push_back(
      {"window", "east", {x, sill + winH / 2, 0}, winW, winH, {"glass", {0.75f, 0.85f, 0.95f}, 0}});

  r.cameraPosition = {0, 1.4f, -z + std::min(1.0f, depth * 0.3f)};
  r.cameraYaw = 0;
  r.cameraPitch = 20;
  return r;
}

Room DefaultRoom() {
  // Yaw 90 swaps the footprint's axes, so half the sofa's 0.9 depth reaches from x = -2.05 to the
  // wall at -2.5.
  Room r = BuildBoxRoom(5.0f, 4.2f, 2.6f, "Living room");
  // A three-seat sofa against the west wall, facing east, and a low table in front of it.
  r.furniture.push_back({"sofa",
                         "Sofa",
                         {-2.5f + 0.45f, 0, 0.2f},
                         {2.1f, 0.85f, 0.9f},
                         90,
                         {"fabric", {0.32f, 0.36f, 0.42f}, 30},
                         false});
  r.furniture.push_back({"table",
                         "Low table",
                         {-0.9f, 0, 0.2f},
                         {1.1f, 0.42f, 0.6f},
                         90,
                         {"wood", {0.42f, 0.28f, 0.18f}, 30},
                         true});
  return r;
}

}  // namespace tvar::sim
