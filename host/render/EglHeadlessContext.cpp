// Headless GLES 3 through EGL. EGL headers stay in this file.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <string>

#include "host/render/GlContext.h"

namespace tvar::host {
namespace {

std::string Hex(EGLint v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(v));
  return buf;
}

// Owns the display and the context from construction on: the destructor terminates the one and
// destroys the other, so nobody else may release them. It must be destroyed before anything else
// that relies on this display being initialised.
class EglHeadlessContext final : public GlContext {
 public:
  EglHeadlessContext(EGLDisplay d, EGLContext c, std::string how)
      : display_(d), context_(c), how_(std::move(how)) {}
  ~EglHeadlessContext() override {
    // Unbinds first, because EGL only marks a context for deletion while it is still current on a
    // thread.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  bool MakeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  // No surface is ever bound, so there are no buffers to swap.
  void Present(std::uint32_t, int, int) override {}
  std::string Description() const override {
    // glGetString gives null when no context is current on the calling thread; the text then shows
    // "?".
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return "EGL " + how_ + ": " + (renderer ? renderer : "?") + ", " + (version ? version : "?");
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
  std::string how_;
};

// A GLES 3 context on an initialised display, or null with the reason.
EGLContext MakeContext(EGLDisplay display, std::string* why) {
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
    *why = "eglBindAPI " + Hex(eglGetError());
    return EGL_NO_CONTEXT;
  }
  // EGL_SURFACE_TYPE defaults to EGL_WINDOW_BIT, which would rule out configs without window
  // support. The mask 0 accepts a config whatever surfaces it supports.
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // count starts at 0, so a failed call and an empty match both lead to the context without a
  // config below.
  eglChooseConfig(display, configAttribs, &config, 1, &count);
  const EGLint ctxAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                               EGL_NONE};
  // Without a config the context relies on EGL_KHR_no_config_context (Mesa has it).
  EGLContext ctx =
      eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttribs);
  if (ctx == EGL_NO_CONTEXT) {
    *why = "eglCreateContext " + Hex(eglGetError());
    return EGL_NO_CONTEXT;
  }
  // This also tests that the driver accepts a context without any surface. On success the context
  // stays current on the calling thread, so the caller gets it ready for use.
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx) != EGL_TRUE) {
    *why = "eglMakeCurrent without a surface " + Hex(eglGetError());
    eglDestroyContext(display, ctx);
    return EGL_NO_CONTEXT;
  }
  return ctx;
}

}  // namespace

GlContextResult CreateHeadlessContext() {
  std::string errors;
  struct Try {
    const char* name;
    EGLDisplay (*open)();
  };
  const Try tries[] = {
      {"surfaceless",
       [] {
         // The function belongs to an extension, so its address is asked for at run time. When it
         // is absent, this try reports no display and the loop goes on to the default one.
         auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
             eglGetProcAddress("eglGetPlatformDisplayEXT"));
         return get ? get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                    : EGL_NO_DISPLAY;
       }},
      {"default display", [] { return eglGetDisplay(EGL_DEFAULT_DISPLAY); }},
  };
  // The first display that yields a context wins; each failure adds its reason to errors, which is
  // returned only if all tries fail.
  for (const Try& t : tries) {
    EGLDisplay d = t.open();
    if (d == EGL_NO_DISPLAY) {
      errors += std::string(errors.empty() ? "" : "; ") + t.name + ": no display";
      continue;
    }
    EGLint major = 0, minor = 0;
    if (eglInitialize(d, &major, &minor) != EGL_TRUE) {
      errors += std::string(errors.empty() ? "" : "; ") + t.name + ": eglInitialize " +
                Hex(eglGetError());
      continue;
    }
    std::string why;
    EGLContext c = MakeContext(d, &why);
    if (c == EGL_NO_CONTEXT) {
      errors += std::string(errors.empty() ? "" : "; ") + t.name + ": " + why;
      eglTerminate(d);
      continue;
    }
    return {std::make_unique<EglHeadlessContext>(d, c, t.name), {}};
  }
  return {nullptr, "no EGL display gives a GLES 3 context (" + errors + ")"};
}

}  // namespace tvar::host
