// Room files: the shipped rooms read and make sense; every mistake names the file and the
// line (syntax) or the field.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/RoomFile.h"

namespace tvar::sim {
namespace {

// Checks the path from room JSON to a Room: shipped files read from disk, JSON text parsed in
// memory, a size string split into three numbers, and a box room built from such numbers. A read
// returns a RoomResult, whose ok() is tested before its room is used, because a refused file
// leaves the surfaces empty and the reason in error. Error texts are compared in part, so
// rewording a message in the reader can fail a test here. The tests share no changing state and
// can run in any order.
const std::string kRooms = std::string(TVAR_ASSETS_DIR) + "/rooms/";

// Gives a pointer into r.surfaces, valid as long as that room lives unchanged. The first surface
// of that name wins, and null means there is none.
const RoomSurface* Surface(const Room& r, const std::string& name) {
  for (auto& s : r.surfaces)
    if (s.name == name) return &s;
  return nullptr;
}

TEST(RoomFile, LivingRoomHasWhatAPersonJudgesScaleBy) {
  RoomResult r = ReadRoomFile(kRooms + "living_room.json");
  // A fatal check, since the rest of the test reads a room that a failed read does not fill.
  ASSERT_TRUE(r.ok()) << r.error;
  const Room& room = r.room;
  EXPECT_EQ(room.name, "Living room");
  for (const char* s : {"floor", "ceiling", "north", "south", "east", "west"})
    EXPECT_NE(Surface(room, s), nullptr) << s;
  EXPECT_EQ(Surface(room, "floor")->material.kind, "wood");
  EXPECT_EQ(Surface(room, "north")->material.kind, "paint");
  bool door = false, window = false;
  for (auto& o : room.openings) {
    if (o.kind == "door") {
      door = true;
      EXPECT_FLOAT_EQ(o.height, 2.0f);
      // An opening's centre.y is its middle, so a door 2 m high that starts at the floor has it at
      // 2 / 2 = 1.
      EXPECT_NEAR(o.centre.y, 1.0f, 1e-5f) << "a door stands on the floor";
    }
    window = window || o.kind == "window";
  }
  EXPECT_TRUE(door);
  EXPECT_TRUE(window);
  bool sofa = false, table = false;
  for (auto& f : room.furniture) {
    sofa = sofa || f.kind == "sofa";
    if (f.kind == "table") {
      table = true;
      // y is the height: furniture sizes are given as width, height, depth.
      EXPECT_LT(f.size.y, 0.5f) << "a low table";
      EXPECT_TRUE(f.detectTop);
    }
  }
  EXPECT_TRUE(sofa);
  EXPECT_TRUE(table);
}

TEST(RoomFile, CorridorIsNarrow) {
  RoomResult r = ReadRoomFile(kRooms + "corridor.json");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_LT(r.room.size.x, 1.6f);
  EXPECT_GT(r.room.size.z, 4.0f);
}

TEST(RoomFile, OpeningsLandWhereTheOffsetSays) {
  // A door 1 m to the right of the north wall's centre, seen from inside: +x.
  RoomResult r = ParseRoom(R"({"name": "r", "size": {"width": 4, "depth": 3, "height": 2.5},
      "openings": [{"kind": "door", "wall": "north", "offset": 1, "width": 0.9, "height": 2},
                   {"kind": "window", "wall": "south", "offset": 1, "sill": 1, "width": 1, "height": 1}]})",
                           "r.json");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.room.openings.size(), 2u);
  EXPECT_NEAR(r.room.openings[0].centre.x, 1, 1e-5f);
  // The room is centred on the origin in x and z, so a depth of 3 puts the north wall at z = 1.5.
  EXPECT_NEAR(r.room.openings[0].centre.z, 1.5f, 1e-5f);
  // Someone inside who turns to face south has +x on the left, so the same offset of 1 comes out
  // as x = -1.
  EXPECT_NEAR(r.room.openings[1].centre.x, -1, 1e-5f) << "the south wall's right is -x";
  // The sill of 1 plus half of the window's height of 1 gives 1.5.
  EXPECT_NEAR(r.room.openings[1].centre.y, 1.5f, 1e-5f);
}

TEST(RoomFile, MistakesNameTheFileAndTheLineOrField) {
  // The required fields without the outer braces, so that a case can add one faulty section and
  // close the object itself.
  const std::string ok = R"("name": "r", "size": {"width": 4, "depth": 3, "height": 2.5})";
  // Syntax mistakes are expected with a line, such as r.json:3: for the comma missing after
  // "width": 4. Mistakes in values are expected with a field path. The sizes are picked to
  // overshoot: the door at offset 1.8 reaches 1.8 + 0.45 = 2.25 on a wall that ends at 2, the
  // window's top is at 1.5 + 1.2 = 2.7 under a 2.5 ceiling, and the sofa at x = 1.5 reaches 2.5.
  struct Case {
    std::string json;
    std::string message;  // the error must contain this
  } cases[] = {
      {"{\n  \"name\": \"r\",\n  \"size\": {\"width\": 4 \"depth\": 3}\n}", "r.json:3:"},
      {"", "r.json:1:"},
      {"[1, 2]", "expects an object"},
      {R"({"size": {"width": 4, "depth": 3, "height": 2.5}})", "name: is missing"},
      {R"({"name": "r"})", "size: is missing"},
      {R"({"name": "r", "size": {"width": 4, "depth": 3}})", "size.height: is missing"},
      {R"({"name": "r", "size": {"width": 0.2, "depth": 3, "height": 2.5}})",
       "size.width: expects a number from 1 to 30, not 0.2"},
      {R"({"name": "r", "size": {"width": "4", "depth": 3, "height": 2.5}})",
       "size.width: expects a number"},
      {"{" + ok + R"(, "colour": "#fff"})", "colour: unknown field"},
      {"{" + ok + R"(, "floor": {"material": "lava"}})",
       "floor.material: unknown material \"lava\""},
      {"{" + ok + R"(, "walls": {"colour": "white"}})",
       "walls.colour: expects a colour \"#RRGGBB\""},
      {"{" + ok + R"(, "openings": [{"kind": "hatch", "wall": "north", "width": 1, "height": 1}]})",
       "openings[0].kind: expects \"door\" or \"window\""},
      {"{" + ok + R"(, "openings": [{"kind": "door", "wall": "up", "width": 1, "height": 2}]})",
       "openings[0].wall: expects"},
      {"{" + ok +
           R"(, "openings": [{"kind": "door", "wall": "north", "offset": 1.8, "width": 0.9, "height": 2}]})",
       "openings[0]: does not fit on the north wall"},
      {"{" + ok +
           R"(, "openings": [{"kind": "window", "wall": "east", "sill": 1.5, "width": 1, "height": 1.2}]})",
       "openings[0]: is taller than the room"},
      {"{" + ok +
           R"(, "openings": [{"kind": "door", "wall": "east", "sill": 0.1, "width": 1, "height": 2}]})",
       "openings[0].sill: a door has no sill"},
      {"{" + ok + R"(, "furniture": [{"kind": "sofa", "position": [0, 0], "size": [2, 0.8]}]})",
       "furniture[0].size: expects [width, height, depth]"},
      {"{" + ok + R"(, "furniture": [{"kind": "sofa", "size": [2, 0.8, 0.9]}]})",
       "furniture[0].position: is missing"},
      {"{" + ok +
           R"(, "furniture": [{"kind": "sofa", "position": [1.5, 0], "size": [2, 0.8, 0.9]}]})",
       "furniture[0]: stands outside the room"},
      {"{" + ok +
           R"(, "furniture": [{"kind": "table", "position": [0, 0], "size": [1, 0.4, 0.6], "legs": 4}]})",
       "furniture[0].legs: unknown field"},
      {"{" + ok + R"(, "camera": {"position": [0, 3, 0]}})",
       "camera.position: is outside the room"},
      {"{" + ok + R"(, "camera": {"pitch": 120}})",
       "camera.pitch: expects a number from -90 to 90"},
      {"{" + ok + R"(, "detection": {"range": 0}})", "detection.range: expects a number"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    RoomResult r = ParseRoom(c.json, "r.json");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix.
    EXPECT_EQ(r.error.rfind("r.json", 0), 0u) << r.error;
    EXPECT_TRUE(r.room.surfaces.empty()) << "nothing of a bad file is used";
  }
}

TEST(RoomFile, MissingFileIsNamed) {
  RoomResult r = ReadRoomFile("/nonexistent/room.json");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("/nonexistent/room.json"), std::string::npos);
}

TEST(RoomFile, RoomSizes) {
  // The text is width x depth x height. Exactly three plain numbers are needed, so a space inside,
  // a fourth part and nan are refused. The pairs around the limits are 0.5 against 1 for the width
  // and 1.5 against 2 for the height.
  struct Case {
    const char* text;
    bool ok;
    float w, d, h;
  } cases[] = {{"5x4.2x2.6", true, 5, 4.2f, 2.6f},
               {"1x1x2", true, 1, 1, 2},
               {"4x3", false, 0, 0, 0},
               {"4x3x2.5x1", false, 0, 0, 0},
               {"0.5x3x2.5", false, 0, 0, 0},
               {"4x3x1.5", false, 0, 0, 0},
               {"4x3xnan", false, 0, 0, 0},
               {"4 x3x2.5", false, 0, 0, 0},
               {"", false, 0, 0, 0},
               {"31x3x2.5", false, 0, 0, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    float w = 0, d = 0, h = 0;
    std::string error;
    EXPECT_EQ(ParseRoomSize(c.text, &w, &d, &h, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_FLOAT_EQ(w, c.w);
      EXPECT_FLOAT_EQ(d, c.d);
      EXPECT_FLOAT_EQ(h, c.h);
    } else {
      EXPECT_NE(error.find("--room-size"), std::string::npos);
    }
  }
}

TEST(RoomFile, BuiltRoomHasADoorAndAWindowThatFit) {
  // The first entry spells out std::tuple because the list's element type is deduced from it; the
  // braces after it convert to that type. The 1 by 1 m room leaves the openings the least space.
  for (auto [w, d, h] : {std::tuple{5.0f, 4.0f, 2.6f}, {1.0f, 1.0f, 2.0f}, {30.0f, 30.0f, 10.0f}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(d) + "x" + std::to_string(h));
    Room r = BuildBoxRoom(w, d, h);
    ASSERT_EQ(r.openings.size(), 2u);
    for (auto& o : r.openings) {
      // The small tolerance here and below absorbs float rounding when an opening ends exactly at
      // an edge.
      EXPECT_LE(o.centre.y + o.height / 2, h + 1e-4f);
      EXPECT_GE(o.centre.y - o.height / 2, -1e-4f);
      // Distance from the middle of the wall: north and south walls run along x, the other two
      // along z.
      float along =
          o.wall == "south" || o.wall == "north" ? std::fabs(o.centre.x) : std::fabs(o.centre.z);
      // Half the wall's own length, 0.5 in the 1 m room, which the opening's far edge must not
      // pass.
      float half = o.wall == "south" || o.wall == "north" ? w / 2 : d / 2;
      EXPECT_LE(along + o.width / 2, half + 1e-4f) << o.kind;
    }
    EXPECT_LT(std::fabs(r.cameraPosition.z), d / 2);
  }
}

}  // namespace
}  // namespace tvar::sim
