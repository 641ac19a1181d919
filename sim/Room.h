#pragma once
// The simulated room: the surfaces the device can find planes on, the doors and windows on
// them, the furniture, the camera's start pose and field of view, and the detection tuning.
// Metres and degrees, the engine's axes (x right, y up, z forward). A box room has its origin
// at the centre of the floor: x in [-W/2, W/2], z in [-D/2, D/2], y in [0, H]; its walls are
// named after the side they stand on: "north" (+z), "south" (-z), "east" (+x), "west" (-x).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "platform/ArDevice.h"

namespace tvar::sim {

// How a surface looks and whether tracking finds features on it.
struct RoomMaterial {
  std::string kind = "paint";        // paint, wood, fabric, tile, carpet, glass, metal
  Vec3 colour{0.85f, 0.84f, 0.80f};  // linear-ish RGB 0..1
  // Feature points per square metre that tracking can lock onto (wood grain, fabric: many;
  // flat paint: few). Also what makes a surface detectable at all: 0 is never found.
  float features = 8;
};

struct RoomSurface {
  std::string name;  // "floor", "ceiling", "north", ...
  PlaneAlignment alignment = PlaneAlignment::HorizontalUp;
  Vec3 normal{0, 1, 0};       // pointing into the room
  std::vector<Vec3> polygon;  // convex, on the plane, world metres
  RoomMaterial material;
  bool detectable = true;
};

// A door or a window: a rectangle on a wall, drawn over it. Tracking finds nothing on glass.
struct RoomOpening {
  std::string kind;  // "door" or "window"
  std::string wall;  // surface name
  Vec3 centre;       // world, on the wall
  float width = 0, height = 0;
  RoomMaterial material;
};

// A piece of furniture: an upright box turned by yaw, standing on the floor. Its top is a
// surface tracking may find (a table top) when `detectTop` is set.
struct RoomFurniture {
  std::string kind;  // "sofa", "table", "cabinet", "box"
  std::string name;
  Vec3 position;  // centre of the box's bottom face
  Vec3 size;      // width (x), height (y), depth (z) before the yaw
  float yaw = 0;
  RoomMaterial material;
  bool detectTop = false;
};

// How quickly and how far the device finds planes. Dwell: seconds a surface must be in view
// and within range before it becomes a plane; walls take longer than floors, as on phones.
struct DetectionTuning {
  float floorDwell = 0.8f;
  float wallDwell = 2.0f;
  float ceilingDwell = 3.0f;
  float range = 4.0f;            // metres: farther parts of a surface are not seen
  float grazingDeg = 75;         // surfaces seen at more than this angle from their normal are not
  float jitter = 0.25f;          // dwell times vary by up to this fraction, seeded
  float cell = 0.2f;             // metres between the sample points of a surface
  float minSeenArea = 0.25f;     // square metres in view before the dwell clock runs
  float updateInterval = 0.25f;  // seconds between polygon updates of one plane
};

struct Room {
  std::string name;
  std::string file;  // where it was read from, for messages; empty for built rooms
  Vec3 size;         // W, H, D of a box room (x, y, z)
  std::vector<RoomSurface> surfaces;
  std::vector<RoomOpening> openings;
  std::vector<RoomFurniture> furniture;
  Vec3 cameraPosition{0, 1.4f, -1.0f};
  float cameraYaw = 0, cameraPitch = 20, cameraRoll = 0;
  // Field of view across the display's long side, degrees (a phone's main camera).
  float fieldOfView = 64;
  DetectionTuning detection;
};

// A plain room of W x D x H metres (width along x, depth along z, height): wood floor, painted
// walls and ceiling, a 0.9 x 2.0 m door in the south wall and a window in the east wall (a
// narrower room gets smaller ones), the camera 1 m inside the south wall looking north.
Room BuildBoxRoom(float width, float depth, float height, std::string name = "Room");

// The default room when none is given: a 5.0 x 4.2 x 2.6 m living room with a sofa and a low
// table, the same as assets/rooms/living_room.json.
Room DefaultRoom();

}  // namespace tvar::sim
