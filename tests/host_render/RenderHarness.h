#pragma once
// Renders an engine's current scene (its cameras, mesh renderers and canvases) headless at a
// given size and returns the frame, for golden tests of whole screens:
//
//   TVAR_REQUIRE_GL();
//   engine.RunFrames(3);
//   Texture frame = tvar::testing::RenderEngineHeadless(engine, 1080, 2340);
//   EXPECT_TRUE(tvar::testing::MatchesGolden(frame, "title_screen"));
//
// Uses the program's shared headless renderer. Root canvases are given the frame's size when
// the engine has no IDisplay service, and the engine gets the renderer's text measurer
// (ui::ITextMeasurer) when it has none, so that layouts measure text as it is drawn.

#include "engine/Engine.h"
#include "engine/Texture.h"

namespace tvar::testing {

Texture RenderEngineHeadless(Engine& engine, int width, int height);

}  // namespace tvar::testing
