#pragma once
// Room files (assets/rooms/*.json, `tvar --room FILE`) and room sizes (`--room-size WxDxH`).
// The format is described in assets/rooms/README.md. A room file is authored data from the
// user: every mistake is an error that names the file and the line (JSON syntax) or the field
// ("furniture[1].size"), and nothing of a bad file is used.

#include <string>
#include <string_view>
#include <vector>

#include "sim/Room.h"

namespace tvar::sim {

struct RoomResult {
  Room room;
  std::string error;  // empty on success: "living.json: furniture[1].size: expects ..."
  bool ok() const { return error.empty(); }
};

// Reads and checks a room file (at most 1 MiB).
RoomResult ReadRoomFile(const std::string& path);
// Parses room JSON; `file` names it in messages.
RoomResult ParseRoom(std::string_view json, const std::string& file);

// "5x4.2x2.6": width (x), depth (z) and height in metres, each 1.0 to 30 (height 2.0 to 10).
// A plain box room of those measurements with a door and a window. False with the reason.
bool ParseRoomSize(std::string_view text, float* width, float* depth, float* height,
                   std::string* error);

}  // namespace tvar::sim
