#pragma once
// The GLES 3.0 renderer: a frame is the cameras' 3D passes (into the screen or into render
// textures), then the UI on top, drawn into an offscreen framebuffer at the display's size
// that the context presents and that ReadFrame reads back.
//
//   renderer.BeginFrame(width, height);
//   renderer.DrawCamera(previewView, previewContent);  // target: the preview's render texture
//   renderer.DrawUi(items);                            // a raw image shows that texture
//   renderer.EndFrame();                               // presents; ReadFrame() is still valid
//
// Textures (tvar::Texture) are uploaded on first use and again when their `version` changes,
// through their gpuHandle / gpuVersion fields; GL textures not used for a while are released.
// Meshes are uploaded by address and revision. GL headers stay inside Renderer.cpp.
//
// Thread: the context's thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/render/FontLibrary.h"
#include "host/render/GlContext.h"
#include "host/render/SceneDraw.h"
#include "host/render/UiDrawList.h"

namespace tvar::host {

// Drawing offered to the background hook, in the camera's pass before the scene; the depth
// buffer is cleared after it, so the scene always lies in front of the background.
class BackgroundPass {
 public:
  virtual ~BackgroundPass() = default;
  virtual const CameraView& Camera() const = 0;
  virtual Mat4 ViewProjection() const = 0;
  virtual int Width() const = 0;  // of the pass's target, pixels
  virtual int Height() const = 0;
  // The texture over the whole viewport, scaled to cover it (cropped, never stretched).
  virtual void DrawFullscreen(const Texture& texture) = 0;
  // A convex polygon in world space, colour times texture (uvs one per vertex, or none).
  virtual void DrawPolygon(std::span<const Vec3> polygon, DrawColor color,
                           const Texture* texture = nullptr, std::span<const Vec2> uvs = {}) = 0;
};
using BackgroundHook = std::function<void(BackgroundPass&)>;

struct FrameStats {
  int drawCalls = 0;  // every glDraw* of the frame
  int uiBatches = 0;  // of those, UI batches
  int meshDraws = 0;  // sub-mesh draws
  int textureUploads = 0;
  int meshUploads = 0;  // meshes whose vertex and index buffers were made
};

struct RendererOptions {
  FontSetup fonts;
  // Text is not drawn when no font is found, instead of failing creation.
  bool requireFonts = false;
  // ReadFrame has the driver write the rows top to bottom where it offers that
  // (GL_ANGLE_pack_reverse_row_order: Mesa, ANGLE), instead of turning them over on the CPU
  // afterwards. False always turns them on the CPU, as on a driver without it.
  bool driverRowOrder = true;
};

struct RendererResult;

class Renderer {
 public:
  // Makes the context current and builds shaders and buffers. The context must outlive it.
  static RendererResult Create(GlContext& context, const RendererOptions& options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Starts a frame of width x height pixels (the display's size), cleared to `clear`.
  void BeginFrame(int width, int height, DrawColor clear = {0, 0, 0, 1});
  void DrawCamera(const CameraView& camera, const SceneContent& content);
  void DrawUi(std::span<const UiDrawItem> items);
  // Finishes the frame and presents it. The frame stays readable until the next BeginFrame.
  void EndFrame();

  // The frame drawn last (or being drawn): RGBA8, rows top to bottom.
  Texture ReadFrame();
  // The same into `out` (its size, pixels and name set, its version bumped). Its buffer is
  // read into where it is when it already holds exactly the frame's bytes: one made and
  // touched ahead of time, off this thread, spares the read-back its page faults.
  void ReadFrame(Texture& out);
  // One pixel of the frame, origin lower-left; waits for the GPU (used to time real work).
  DrawColor ReadPixel(int x, int y);
  // Reads a render texture back into its own pixels (and version), for tests and tools.
  bool ReadTarget(Texture& target);

  void SetBackgroundHook(BackgroundHook hook) { background_ = std::move(hook); }
  // Uploads each texture now if its next draw would (never uploaded, or its version moved on),
  // and counts it as used, so that it is not released while unused. For textures that a later
  // frame draws: their upload is then not part of that frame. Between frames or inside one.
  void PrepareTextures(std::span<const Texture* const> textures);
  // Makes each mesh's buffers now if its next draw would (never made, or its revision moved
  // on), like PrepareTextures. Between frames or inside one.
  void PrepareMeshes(std::span<const std::shared_ptr<const Mesh>> meshes);

  const FrameStats& Stats() const { return stats_; }  // of the current or last frame
  int DrawCalls() const { return stats_.drawCalls; }
  FontLibrary* Fonts();
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::string Description() const;
  // GL textures the renderer holds (uploads and render targets), for leak tests.
  size_t LiveTextureCount() const;

  struct Impl;

 private:
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  BackgroundHook background_;
  FrameStats stats_;
  int width_ = 0, height_ = 0;
};

struct RendererResult {
  std::unique_ptr<Renderer> renderer;
  std::string error;
  explicit operator bool() const { return renderer != nullptr; }
};

}  // namespace tvar::host
