/*
 * Connects the simulated device to the engine: the services point into the device object itself,
 * and the input hook is added first, so the display has turned before later event hooks run.
 */
#include "sim/SimDevice.h"

namespace tvar::sim {

void InstallDeviceHooks(Engine& engine, SimInput& input, SimDisplay& display) {
  engine.AddEventHook([&input, &display] {
    input.Advance();
    display.ApplyDeviceOrientation(input.GetDeviceOrientation());
  });
}

void SimDevice::Install(Engine& engine) {
  engine.SetService<IInput>(&input_);
  engine.SetService<IDisplay>(&display_);
  engine.SetService<IPermissions>(&permissions_);
  engine.SetService<IArDevice>(ar_.get());
  InstallDeviceHooks(engine, input_, display_);
  InstallArHooks(engine, *ar_, display_);
}

}  // namespace tvar::sim
