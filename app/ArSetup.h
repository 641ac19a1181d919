#pragma once
// The simulated AR device that a run starts with: the room from --room FILE, a plain room from
// --room-size WxDxH, or the default living room (assets/rooms/living_room.json, or the same
// room built in when the assets hold none), and the randomness seed from --seed.

#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "sim/SimArDevice.h"

namespace tvar::app {

// Null with the reason (naming the room file and the line or field) when the room cannot be
// used; start-up then stops with exit code 2.
std::unique_ptr<sim::SimArDevice> MakeArDevice(const Options& options, const std::string& assetsDir,
                                               std::string* error);

}  // namespace tvar::app
