#pragma once
// The desktop window: SDL2 with a GLES 3.0 context. The window shows the renderer's frame
// (drawn at the display's size) scaled to fit the desktop, follows the display's size and
// orientation (width and height swap when the display turns), and turns mouse and keys into
// the simulated device's input through WindowInputMapper. SDL headers stay in SdlWindow.cpp.
//
// Thread: the thread that created it (SDL's video thread, normally main).

#include <memory>
#include <string>

#include "host/render/GlContext.h"
#include "host/render/WindowInput.h"

namespace tvar::host {

struct WindowOptions {
  std::string title = "tvar";
  // Window pixels per display pixel; 0 fits the display into 90% of the desktop's usable area
  // (never above 1).
  float scale = 0;
};

struct SdlWindowResult;

class SdlWindow final : public GlContext {
 public:
  // Fails (with SDL's reason) when there is no video device or no GLES 3 context.
  static SdlWindowResult Create(int displayWidth, int displayHeight,
                                const WindowOptions& options = {});
  ~SdlWindow() override;

  bool MakeCurrent() override;
  // Scales the frame into the window and swaps.
  void Present(std::uint32_t fbo, int width, int height) override;
  std::string Description() const override;

  // Call once a frame with the display's current size: a change resizes the window.
  void FollowDisplay(int displayWidth, int displayHeight);
  // Delivers the pending events to the sink. False once the window was asked to close.
  bool PumpEvents(WindowInputSink& sink);
  // True once after the window's contents were lost or resized (exposed, shown, resized):
  // the next frame must be drawn and presented even if nothing in it changed.
  bool TakeExposed();
  int WindowWidth() const;
  int WindowHeight() const;

  struct Impl;

 private:
  explicit SdlWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct SdlWindowResult {
  std::unique_ptr<SdlWindow> window;
  std::string error;
  explicit operator bool() const { return window != nullptr; }
};

}  // namespace tvar::host
