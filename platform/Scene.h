#pragma once
// Scene and frame loop kind: scene objects, components and behaviours with their lifecycle,
// transforms and 3D mathematics, frame tasks, scene loading, broadcast by name, the frame
// duration, and the scene-data values with the JSON reader and writer behind them (a JSON
// asset reaches the system as a Value). The engine provides them; the system uses these types
// directly.

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/FrameTask.h"
#include "engine/Json.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/TypeTable.h"
#include "engine/Value.h"
