// The SDL2 window on a virtual X server that the test starts and stops: a GLES 3 context the
// renderer draws with, the window following the display's size and orientation, and SDL's
// mouse, key and quit events reaching the input sink as fingers, back key and turns.
#include "host/render/SdlWindow.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/render/Renderer.h"
#include "tests/host_render/RenderFixtures.h"

namespace tvar::host {
namespace {

// Xvfb on a free display number, for the test's lifetime; DISPLAY points at it meanwhile.
class Xvfb {
 public:
  Xvfb() {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    std::string bin;
    for (const char* c : candidates)
      if (std::filesystem::exists(c)) bin = c;
    if (bin.empty()) {
      why_ = "Xvfb is not installed (scripts/setup installs it)";
      return;
    }
    for (int n = 87; n < 120 && pid_ <= 0; ++n) {
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (std::filesystem::exists(sock) || std::filesystem::exists(lock)) continue;
      const std::string display = ":" + std::to_string(n);
      pid_t pid = fork();
      if (pid == 0) {
        execl(bin.c_str(), bin.c_str(), display.c_str(), "-screen", "0", "1600x1200x24",
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
      }
      // Ready once its socket exists; give up after a while (the server failed to start).
      for (int i = 0; i < 200 && !std::filesystem::exists(sock); ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      if (std::filesystem::exists(sock)) {
        pid_ = pid;
        const char* old = std::getenv("DISPLAY");
        if (old) oldDisplay_ = old;
        hadDisplay_ = old != nullptr;
        setenv("DISPLAY", display.c_str(), 1);
      } else {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
    if (pid_ <= 0) why_ = "Xvfb did not start";
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (hadDisplay_)
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  bool Running() const { return pid_ > 0; }
  const std::string& Why() const { return why_; }

 private:
  pid_t pid_ = -1;
  std::string why_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
};

struct Sink final : WindowInputSink {
  std::vector<std::string> events;
  void FingerDown(int id, Vec2 p) override { Add("down", id, p); }
  void FingerMove(int id, Vec2 p) override { Add("move", id, p); }
  void FingerUp(int id, Vec2 p) override { Add("up", id, p); }
  void BackKey() override { events.push_back("back"); }
  void TurnDevice(DeviceOrientation o) override {
    events.push_back(o == DeviceOrientation::LandscapeLeft ? "turn left" : "turn other");
  }
  void CloseRequested() override { events.push_back("close"); }
  void Add(const char* kind, int id, Vec2 p) {
    events.push_back(std::string(kind) + std::to_string(id) + " " +
                     std::to_string(static_cast<int>(p.x)) + "," +
                     std::to_string(static_cast<int>(p.y)));
  }
};

void PushMouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  }
  SDL_PushEvent(&e);
}

void PushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

TEST(SdlWindow, DrawsFollowsTheDisplayAndDeliversInput) {
  Xvfb x;
  if (!x.Running()) GTEST_SKIP() << x.Why();
  WindowOptions options;
  options.scale = 0.25f;
  auto win = SdlWindow::Create(1080, 2340, options);
  ASSERT_TRUE(win) << win.error;
  EXPECT_EQ(win.window->WindowWidth(), 270);
  EXPECT_EQ(win.window->WindowHeight(), 585);
  {
    auto r = Renderer::Create(*win.window);
    ASSERT_TRUE(r) << r.error;
    r.renderer->BeginFrame(1080, 2340, {0, 0, 1, 1});
    UiDrawItem item;
    item.rect = {0, 0, 540, 2340};
    item.color = {1, 0, 0, 1};
    r.renderer->DrawUi(std::span<const UiDrawItem>(&item, 1));
    r.renderer->EndFrame();  // blits into the window and swaps
    Texture f = r.renderer->ReadFrame();
    auto left = tvar::testing::PixelAt(f, 10, 10), right = tvar::testing::PixelAt(f, 1000, 10);
    EXPECT_EQ(left.r, 255);
    EXPECT_EQ(right.b, 255);
  }

  // The display turns: the window swaps its width and height.
  win.window->FollowDisplay(2340, 1080);
  EXPECT_EQ(win.window->WindowWidth(), 585);
  EXPECT_EQ(win.window->WindowHeight(), 270);
  win.window->FollowDisplay(1080, 2340);

  Sink sink;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  PushMouse(SDL_MOUSEBUTTONDOWN, 135, 0);  // window top centre: display (540, 2340)
  PushKey(SDL_KEYDOWN, SDLK_LCTRL);
  PushMouse(SDL_MOUSEMOTION, 100, 292);
  PushKey(SDL_KEYUP, SDLK_LCTRL);
  PushMouse(SDL_MOUSEBUTTONUP, 100, 292);
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  PushKey(SDL_KEYDOWN, SDLK_2);
  EXPECT_TRUE(win.window->PumpEvents(sink));
  std::vector<std::string> expected = {"down0 540,2340", "down1 540,0",  "move0 400,1172",
                                       "move1 680,1168", "up1 680,1168", "up0 400,1172",
                                       "back",           "turn left"};
  // The window manager may add its own motion or focus events; compare ours in order.
  std::vector<std::string> ours;
  for (const auto& e : sink.events)
    if (std::find(expected.begin(), expected.end(), e) != expected.end()) ours.push_back(e);
  EXPECT_EQ(ours, expected);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(win.window->PumpEvents(sink));
  EXPECT_EQ(sink.events.back(), "close");
}

}  // namespace
}  // namespace tvar::host
