#pragma once
// A GLES 3.0 context the renderer draws with: headless (EGL on Mesa, no surface at all) or a
// window (SdlWindow). The renderer always draws into its own offscreen framebuffer at the
// display's size; Present() shows that framebuffer (the window scales it into its drawable
// and swaps; headless does nothing), so a frame read back is the same in both.
//
// Thread: a context is current on the thread that created it; use it only there.

#include <cstdint>
#include <memory>
#include <string>

namespace tvar::host {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual bool MakeCurrent() = 0;
  // Shows the renderer's frame: framebuffer `fbo` of width x height pixels.
  virtual void Present(std::uint32_t fbo, int width, int height) = 0;
  // "EGL surfaceless: llvmpipe (...)", for the log.
  virtual std::string Description() const = 0;
};

struct GlContextResult {
  std::unique_ptr<GlContext> context;
  std::string error;  // why there is none
  explicit operator bool() const { return context != nullptr; }
};

// An EGL context without a surface: EGL_PLATFORM_SURFACELESS_MESA first (EGL_PLATFORM from
// the environment is honoured by Mesa), then the default display. Fails only when no EGL
// display gives a GLES 3 context; the error says which steps failed.
GlContextResult CreateHeadlessContext();

}  // namespace tvar::host
