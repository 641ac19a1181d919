#pragma once
// Draws the engine's scene with the renderer: the cameras in ascending depth (a camera with
// renderToTexture into its target texture, the others onto the screen over the background
// hook), every shown mesh renderer in each, lit by the lights under the camera's root and with
// its floor shadows (StageContent.h), then the root canvases in draw order, less the images
// that a later opaque rectangle paints over (UiOcclusion.h). This is the
// renderer's whole view of the engine; everything it reads is listed here.
//
//   EngineFrame frame(renderer);
//   engine.AddRenderHook([&] { frame.Draw(engine); });   // step 6 of the frame
//
// Render textures: a camera with renderToTexture draws into its targetTexture, which is made
// here when absent and resized in place (same object) to targetWidth x targetHeight, or to the
// display's size when those are 0. A raw image shows the picture when its texture is the same
// object: code sets `raw->texture = camera->targetTexture` after the first frame or ahead of it
// (create the Texture and give it to both), or scene data names the same asset path for both
// when the asset loader shares textures by path.
//
// Thread: the frame thread; within a render hook.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/ui/DrawList.h"
#include "host/render/Renderer.h"

namespace tvar::host {

class EngineFrame {
 public:
  explicit EngineFrame(Renderer& renderer) : renderer_(renderer) {}

  // Adds the AR view's planes and points (and may change the lighting) for the screen
  // cameras; called once per screen camera per frame.
  using OverlaySource = std::function<void(SceneContent&)>;
  void SetOverlaySource(OverlaySource source) { overlays_ = std::move(source); }
  // The colour under everything, where no camera draws.
  void SetClearColor(DrawColor c) { clear_ = c; }

  // Draws one frame at the display's size (the engine's IDisplay service, else 1080 x 2340)
  // and presents it.
  void Draw(Engine& engine);
  void Draw(Engine& engine, int width, int height);

  // With this on, a frame that would draw exactly what the last one drew (no camera shown, the
  // same interface items, texts and texture versions, the same size) is neither drawn nor
  // presented: the window keeps showing it and the renderer's frame still holds it, so a read
  // back gets it as before. For the window, where a frame at rest would otherwise rasterise
  // the whole screen again. Invalidate() makes the next frame draw (the window was exposed).
  void SetSkipUnchanged(bool on) {
    skipUnchanged_ = on;
    Invalidate();
  }
  void Invalidate() { lastValid_ = false; }
  // Whether the last Draw drew (false: it was skipped as unchanged).
  bool DrewLast() const { return drewLast_; }

  // The pieces of Draw, for tests and benchmarks. The items point into the toolkit's draw
  // list (kept in `list`, which holds their textures) and into the text elements' strings:
  // use them before `list` changes or the scene does.
  static void CollectUi(Engine& engine, std::vector<ui::DrawItem>& list,
                        std::vector<UiDrawItem>& out);
  static void CollectMeshes(Engine& engine, std::vector<MeshDraw>& out);

 private:
  Renderer& renderer_;
  OverlaySource overlays_;
  DrawColor clear_{0, 0, 0, 1};
  std::vector<ui::DrawItem> items_;  // holds the textures of the items for the frame
  std::vector<UiDrawItem> ui_;
  SceneContent content_;

  // The last frame drawn, for SetSkipUnchanged: its items (their texts copied, their textures
  // held by lastItems_ so that no other texture can take a held one's address) and versions.
  bool SameAsLast(int width, int height) const;
  void KeepAsLast(int width, int height);
  bool skipUnchanged_ = false;
  bool lastValid_ = false;
  bool drewLast_ = false;
  int lastWidth_ = 0, lastHeight_ = 0;
  std::vector<ui::DrawItem> lastItems_;
  std::vector<UiDrawItem> lastUi_;
  std::vector<std::uint64_t> lastVersions_;
  std::string lastText_;
};

}  // namespace tvar::host
