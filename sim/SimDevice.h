#pragma once
// The simulated device put together: its display, input, permissions and AR device, and the
// engine hooks that move them on each frame.

#include <memory>

#include "engine/Engine.h"
#include "sim/SimArDevice.h"
#include "sim/SimDisplay.h"
#include "sim/SimInput.h"
#include "sim/SimPermissions.h"

namespace tvar::sim {

// Adds the device's event hook: in step 2 of every frame it applies the injected input
// (SimInput::Advance) and then turns the display to the device's orientation where the
// display follows it (SimDisplay::ApplyDeviceOrientation). Hooks run in the order they were
// added: install this before any hook that reads the input (the UI's pointer events).
// `input` and `display` must outlive the engine's frames.
void InstallDeviceHooks(Engine& engine, SimInput& input, SimDisplay& display);

class SimDevice {
 public:
  explicit SimDevice(DisplayConfig display = {},
                     PermissionMode permissions = PermissionMode::Granted)
      : display_(display), permissions_(permissions) {}
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // Makes this device the engine's IInput, IDisplay, IPermissions and IArDevice and installs
  // the hooks (the AR device's after the input's). The device must outlive the engine.
  void Install(Engine& engine);

  SimInput& Input() { return input_; }
  SimDisplay& Display() { return display_; }
  SimPermissions& Permissions() { return permissions_; }
  SimArDevice& Ar() { return *ar_; }
  // Replaces the AR device (another room or seed, a test double). Before Install.
  void SetArDevice(std::unique_ptr<SimArDevice> ar) { ar_ = std::move(ar); }

 private:
  SimInput input_;
  SimDisplay display_;
  SimPermissions permissions_;
  std::unique_ptr<SimArDevice> ar_ = std::make_unique<SimArDevice>();
};

}  // namespace tvar::sim
