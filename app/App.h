#pragma once
// Start-up wiring: the engine, its platform services (settings store, simulated device, HTTP,
// content packages, application), the scene data, and the frame loop driver for headless runs,
// scenarios and the window.

#include "app/CommandLine.h"

namespace tvar::app {

// Runs tvar with parsed options and returns the process exit code: 0 success, 1 a scenario
// expectation failed or a runtime failure, 2 bad usage or bad authored data.
int Run(const Options& options);

// The assets folder: --assets, else $TVAR_ASSETS, else the source tree's assets/ (compiled in),
// else ./assets.
std::string FindAssetsDir(const Options& options);

// Whether a window could be shown: $DISPLAY or $WAYLAND_DISPLAY is set. Without one, a run
// that asked for a window runs headless instead.
bool HasDisplay();

}  // namespace tvar::app
