#pragma once
// AR service kind: the AR session (enable, reset) and its loader (initialise), the plane
// manager (requested detection mode, planes-changed event with added, updated and removed
// planes, each with its id and alignment; enable; hide all planes), the point-cloud manager
// (enable, hide all points), the raycast manager (a screen point against the planes, hits
// inside a plane's polygon only, nearest first, each with a pose whose up is the plane normal)
// and the AR origin with the AR camera (pose, forward direction, projection).
//
// The components live in the AR scene and are found by type; the engine provides them
// (engine/ar/ArComponents.h) over the device service IArDevice (platform/ArDevice.h), which
// the simulated device implements on the desktop. The system uses these types directly.

#include "engine/ar/ArComponents.h"
#include "platform/ArDevice.h"
