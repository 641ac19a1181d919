// SDL2 window with a GLES 3 context. SDL and GL headers stay in this file.
#include "host/render/SdlWindow.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tvar::host {

// Shared state behind SdlWindow. displayW and displayH hold the simulated display's size, at least
// 1 each; the window's own size is derived from them through scale.
struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  float scale = 1;
  bool fixedScale = false;
  int displayW = 0, displayH = 0;
  bool closed = false;
  // Starts true, so the first TakeExposed() asks for a frame even before an expose event arrives.
  bool exposed = true;
  std::optional<WindowInputMapper> mapper;
  // Kept only to notice when PumpEvents is called with a different sink.
  WindowInputSink* mapperSink = nullptr;

  // Also cleans up after a failed Create, hence the null checks. The context goes before its
  // window, and the video subsystem last because both depend on it. Create builds an Impl only
  // after SDL_InitSubSystem succeeded, so the init and quit calls stay paired.
  ~Impl() {
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Takes the tighter of the two axes. A 1080x2400 display on a usable area of 1920x1080 gives
  // min(1.6, 0.405) = 0.405, so the window becomes 437x972. The clamp keeps small displays from
  // being enlarged.
  float FitScale(int w, int h) const {
    SDL_Rect usable{0, 0, 1920, 1080};
    // Before the window exists the first desktop display is measured; later it is the one the
    // window is on. A negative index signals an error and falls back to 0, and the preset
    // 1920x1080 remains if the bounds query fails.
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    SDL_GetDisplayUsableBounds(std::max(index, 0), &usable);
    float s = std::min(0.9f * static_cast<float>(usable.w) / static_cast<float>(w),
                       0.9f * static_cast<float>(usable.h) / static_cast<float>(h));
    return std::clamp(s, 0.05f, 1.0f);
  }

  void WindowSize(int* w, int* h) const {
    *w = std::max(1, static_cast<int>(std::lround(static_cast<float>(displayW) * scale)));
    *h = std::max(1, static_cast<int>(std::lround(static_cast<float>(displayH) * scale)));
  }
};

SdlWindow::SdlWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlWindow::~SdlWindow() = default;

SdlWindowResult SdlWindow::Create(int displayWidth, int displayHeight,
                                  const WindowOptions& options) {
  // GLES through EGL on X11 as well, so that the GLES library the renderer links dispatches
  // to this context.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return {nullptr, std::string("SDL video: ") + SDL_GetError()};
  auto impl = std::make_unique<Impl>();
  impl->displayW = std::max(displayWidth, 1);
  impl->displayH = std::max(displayHeight, 1);
  // A scale given by the caller is kept for the window's lifetime; otherwise FollowDisplay fits it
  // again whenever the display's size changes.
  impl->fixedScale = options.scale > 0;
  impl->scale = impl->fixedScale ? options.scale : impl->FitScale(impl->displayW, impl->displayH);
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the frame is drawn offscreen
  int w = 0, h = 0;
  impl->WindowSize(&w, &h);
  impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_OPENGL);
  // SDL_GetError() is copied into the result string before impl is destroyed on the way out, so
  // the SDL calls in ~Impl cannot replace the message.
  if (!impl->window) return {nullptr, std::string("SDL window: ") + SDL_GetError()};
  impl->gl = SDL_GL_CreateContext(impl->window);
  if (!impl->gl) return {nullptr, std::string("SDL GLES 3 context: ") + SDL_GetError()};
  SDL_GL_MakeCurrent(impl->window, impl->gl);
  // Asks for buffer swaps synchronised to the screen refresh. The result is ignored, so a driver
  // that refuses still gives a usable window.
  SDL_GL_SetSwapInterval(1);
  return {std::unique_ptr<SdlWindow>(new SdlWindow(std::move(impl))), {}};
}

bool SdlWindow::MakeCurrent() {
  return SDL_GL_MakeCurrent(impl_->window, impl_->gl) == 0;
}

// Stretches the whole frame over the window's whole drawable. The proportions match only because
// FollowDisplay keeps the window in the display's shape.
void SdlWindow::Present(std::uint32_t fbo, int width, int height) {
  int dw = 0, dh = 0;
  // The blit needs the size in real pixels, which can differ from the window size on high-density
  // desktops.
  SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // A blit is clipped by the scissor rectangle, so one left over from drawing would cut the
  // picture. The test stays off on return.
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, width, height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(impl_->window);
  // Binds the frame's framebuffer for reading and drawing again, so later GL calls do not land in
  // the window's own buffer.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

std::string SdlWindow::Description() const {
  // glGetString returns null when no context is current; "?" then takes its place.
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string("SDL ") + SDL_GetCurrentVideoDriver() + ": " + (renderer ? renderer : "?") +
         ", " + (version ? version : "?");
}

void SdlWindow::FollowDisplay(int displayWidth, int displayHeight) {
  displayWidth = std::max(displayWidth, 1);
  displayHeight = std::max(displayHeight, 1);
  // Makes the call cheap in every frame without a change, and leaves the window where the user
  // moved it.
  if (displayWidth == impl_->displayW && displayHeight == impl_->displayH) return;
  impl_->displayW = displayWidth;
  impl_->displayH = displayHeight;
  // A turn from 1080x2400 to 2400x1080 on a usable area of 1920x1080 changes the scale from 0.405
  // to 0.72, giving a 1728x778 window.
  if (!impl_->fixedScale) impl_->scale = impl_->FitScale(displayWidth, displayHeight);
  int w = 0, h = 0;
  impl_->WindowSize(&w, &h);
  SDL_SetWindowSize(impl_->window, w, h);
  SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// Reading clears the flag, so several expose events between two calls lead to a single redraw.
bool SdlWindow::TakeExposed() {
  const bool e = impl_->exposed;
  impl_->exposed = false;
  return e;
}

int SdlWindow::WindowWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return w;
}

int SdlWindow::WindowHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &w, &h);
  return h;
}

namespace {

// Maps by keycode, so the letters follow the keyboard layout rather than the physical position.
// Unlisted keys become Other and are still delivered.
WindowKey KeyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return WindowKey::Escape;
    case SDLK_1:
    case SDLK_KP_1:
      return WindowKey::Digit1;
    case SDLK_2:
    case SDLK_KP_2:
      return WindowKey::Digit2;
    case SDLK_3:
    case SDLK_KP_3:
      return WindowKey::Digit3;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return WindowKey::Control;
    case SDLK_w:
      return WindowKey::WalkForward;
    case SDLK_s:
      return WindowKey::WalkBack;
    case SDLK_a:
      return WindowKey::StepLeft;
    case SDLK_d:
      return WindowKey::StepRight;
    case SDLK_q:
      return WindowKey::GoDown;
    case SDLK_e:
      return WindowKey::GoUp;
    default:
      return WindowKey::Other;
  }
}

}  // namespace

bool SdlWindow::PumpEvents(WindowInputSink& sink) {
  Impl& w = *impl_;
  // The mapper is bound to one sink, so a different sink gets a new one, after ReleaseAll() on the
  // old.
  if (!w.mapper || w.mapperSink != &sink) {
    if (w.mapper) w.mapper->ReleaseAll();
    w.mapper.emplace(sink);
    w.mapperSink = &sink;
  }
  WindowInputMapper& m = *w.mapper;
  // Mouse events carry window coordinates, so the mapper needs both sizes before the first event
  // is handled.
  m.SetGeometry(WindowWidth(), WindowHeight(), w.displayW, w.displayH);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        w.closed = true;
        m.Close();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
          m.MouseDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.button.button == SDL_BUTTON_RIGHT)
          m.RightDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          m.MouseUp(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        if (e.button.button == SDL_BUTTON_RIGHT) m.RightUp();
        break;
      case SDL_MOUSEMOTION:
        m.MouseMove(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
      case SDL_KEYDOWN:
        // Auto-repeat is dropped: a held key gives one KeyDown.
        if (!e.key.repeat) m.KeyDown(KeyOf(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        m.KeyUp(KeyOf(e.key.keysym.sym));
        break;
      case SDL_WINDOWEVENT:
        // Once focus is gone the matching key-up events may go to another window, which would
        // leave keys held down.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) m.ReleaseAll();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED)
          w.exposed = true;
        // SDL also sends SDL_QUIT when the last window closes, so one click can reach both
        // branches and call m.Close() twice.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          w.closed = true;
          m.Close();
        }
        break;
      default:
        break;
    }
  }
  // closed is never reset, so each later call returns false too.
  return !w.closed;
}

}  // namespace tvar::host
