/*
 * Settles the engine's text measurer and canvas sizes first, then draws one frame and reads it
 * back from the same renderer.
 */
#include "tests/host_render/RenderHarness.h"

#include <memory>

#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"
#include "host/render/EngineFrame.h"
#include "host/render/TextMeasurer.h"
#include "platform/Display.h"
#include "tests/host_render/RenderFixtures.h"

namespace tvar::testing {

Texture RenderEngineHeadless(Engine& engine, int width, int height) {
  HeadlessGl& gl = SharedHeadless();
  // Without a renderer the caller gets a default Texture and the engine stays untouched.
  if (!gl.renderer) return {};
  // Static because the engine receives a bare pointer to it, which must stay valid after this call
  // returns.
  static std::unique_ptr<host::FontTextMeasurer> measurer;
  if (!measurer && gl.renderer->Fonts())
    measurer = std::make_unique<host::FontTextMeasurer>(*gl.renderer->Fonts());
  if (measurer && !engine.Service<ui::ITextMeasurer>())
    engine.SetService<ui::ITextMeasurer>(measurer.get());
  if (!engine.Service<IDisplay>())
    if (auto* ui = ui::UiSystem::Find(engine))
      for (ui::Canvas* c : ui->RootCanvases())
        c->SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
  host::EngineFrame frame(*gl.renderer);
  frame.Draw(engine, width, height);
  return gl.renderer->ReadFrame();
}

}  // namespace tvar::testing
