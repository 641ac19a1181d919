#pragma once
// UI toolkit kind: canvas, UI rectangles, text elements, images, raw images, buttons,
// dropdowns, layouts, scroll views and pointer events. The engine provides them.

#include "engine/ui/Text.h"
