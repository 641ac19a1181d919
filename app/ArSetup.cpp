/*
 * Tries the room sources in a fixed order, so a room file wins over typed measurements and the
 * default room comes last, then moves the room and the seed into the new device. A source that was
 * asked for and fails ends the search.
 */
#include "app/ArSetup.h"

#include <filesystem>

#include "sim/RoomFile.h"

namespace tvar::app {

std::unique_ptr<sim::SimArDevice> MakeArDevice(const Options& o, const std::string& assetsDir,
                                               std::string* error) {
  sim::Room room;
  if (!o.room.empty()) {
    sim::RoomResult r = sim::ReadRoomFile(o.room);
    if (!r.ok()) {
      *error = r.error;
      return nullptr;
    }
    room = std::move(r.room);
  } else if (!o.roomSize.empty()) {
    float w = 0, d = 0, h = 0;
    if (!sim::ParseRoomSize(o.roomSize, &w, &d, &h, error)) return nullptr;
    room = sim::BuildBoxRoom(w, d, h, "Room " + o.roomSize);
  } else {
    std::filesystem::path file = std::filesystem::path(assetsDir) / "rooms" / "living_room.json";
    std::error_code ec;
    // With the error_code a failed check does not throw but takes the built-in room. A file that
    // is found and then refused by the reader is still an error.
    if (std::filesystem::exists(file, ec)) {
      sim::RoomResult r = sim::ReadRoomFile(file.string());
      if (!r.ok()) {
        *error = r.error;
        return nullptr;
      }
      room = std::move(r.room);
    } else {
      room = sim::DefaultRoom();
    }
  }
  return std::make_unique<sim::SimArDevice>(std::move(room), o.seed);
}

}  // namespace tvar::app
