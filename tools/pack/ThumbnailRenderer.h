#pragma once
// Draws a model's catalogue thumbnail from its content package, the way the app would show
// the model: the package goes through the real loader (ParsePackage), the chosen template is
// instantiated into a small engine scene of its own, and the project's renderer draws it
// through a render-texture camera.
//
// The picture: a three-quarter front view, turned a little to the side and seen from a little
// above, framed on the template's box volume; a soft shadow on the floor under a standing set,
// or on the wall behind a hanging one; a light neutral background and the rounded corners of
// the card's picture. The screen shows the package's still picture as the preview presents
// it (self-lit, video part hidden). The scene is drawn at four times the size (less for large
// images) and filtered down, so edges are smooth.
//
// Deterministic: the same package and request give the same bytes on the same GL driver
// (llvmpipe draws the same pixels every run). Nothing is timed; no frame is stepped.
//
// Models face +z in the engine's left-handed space (the loader mirrors glTF's x), so the
// camera stands on the +z side and looks back along -z.
//
// Thread: the GL context's thread only. GL headers stay out of this header.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/Texture.h"
#include "tools/pack/Packager.h"

namespace tvar::host {
class GlContext;
class Renderer;
}  // namespace tvar::host

namespace tvar::pack {

class ThumbnailRenderer final : public IThumbnailRenderer {
 public:
  // Draws with a renderer (and context) that the caller owns and keeps alive.
  explicit ThumbnailRenderer(host::Renderer& renderer);
  // A headless EGL context with a renderer of its own; none, with the reason, without a
  // display.
  static std::unique_ptr<ThumbnailRenderer> CreateHeadless(std::string& error);
  ~ThumbnailRenderer() override;
  ThumbnailRenderer(const ThumbnailRenderer&) = delete;
  ThumbnailRenderer& operator=(const ThumbnailRenderer&) = delete;

  // The first of request.templates that the package holds, drawn at request.width x height.
  // Fails (with the reason) when the package does not load, holds none of the templates, or
  // the size is outside 16 to 4096 pixels.
  ThumbnailResult Render(std::span<const std::uint8_t> package,
                         const ThumbnailRequest& request) override;

  // The same drawing before PNG encoding: RGBA8, rows top to bottom, alpha 0 only outside the
  // rounded corners. `templateName` and `error` as in ThumbnailResult.
  bool RenderImage(std::span<const std::uint8_t> package, const ThumbnailRequest& request,
                   Texture& image, std::string& templateName, std::string& error);

 private:
  ThumbnailRenderer(std::unique_ptr<host::GlContext> context,
                    std::unique_ptr<host::Renderer> renderer);

  std::unique_ptr<host::GlContext> ownContext_;  // destroyed last
  std::unique_ptr<host::Renderer> ownRenderer_;  // before the context
  host::Renderer& renderer_;
  std::shared_ptr<Texture> target_;  // the camera's render texture, reused between models
};

}  // namespace tvar::pack
