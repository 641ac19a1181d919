#pragma once
// One run of tvar put together: the engine with its platform services (settings store,
// simulated device, HTTP, content packages, application, renderer), the scene data, and the
// scene "Main" loaded. The app's main() drives it; tests make one to exercise the real
// start-up and screens with the engine's fixed step.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "engine/Engine.h"

namespace tvar {
class ISettingsStore;
class SceneData;
class Texture;
namespace sim {
class SimDevice;
}
}  // namespace tvar

namespace tvar::app {

class CaptureServices;

// Ends a run stopped by authored-data errors with one line on stderr saying how many; the
// errors themselves are the log's own lines, printed as they were reported.
void PrintAuthoringErrors(const Engine& engine);

class Session {
 public:
  explicit Session(Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sets everything up and loads "Main" (its behaviours are created; the first frame runs
  // their start). Returns 0, or 2 after printing the authored-data errors.
  int Start();
  // The two halves of Start: everything but the scene, then the scene.
  int Prepare();
  int LoadMain();

  Engine& GetEngine();
  sim::SimDevice& Device();
  ISettingsStore& Settings();
  SceneData& Scenes();
  // The capture, gallery, share sheet, clock and audio hosts; null before Prepare.
  CaptureServices* CaptureHosts();
  const Options& GetOptions() const { return options_; }

  // Whether frames are drawn (headless through EGL, or in the window). False when no GL
  // context could be made; the logic runs the same.
  bool CanRender() const;
  // Draws the current state now and reads it back; false (with the reason) without a renderer.
  bool CaptureFrame(Texture& out, std::string* error);
  // The frame of this frame for the capture service, into `frame` (whose buffer is read into
  // when it is of the frame's size): read back when it was drawn, else drawn now; false
  // (logged) without a renderer.
  bool ReadBackForCapture(Texture& frame);
  // Draws and reads back the current frame and queues it to be written as a PNG file by a
  // worker; false (with the reason) when it cannot be drawn or the file cannot be created.
  // A later write error is logged.
  bool SaveFrame(const std::string& path, std::string* error);
  // Makes the first save's frame buffer ready ahead, on the capture worker, so that the first
  // saved frame does not allocate and fault in a frame's worth of pages on the frame thread.
  void PrepareSaves();
  // Waits until every queued frame is written.
  void FinishSaves();
  // Waits up to `limit` for the choice reports still being sent, so that a quit right after a
  // photo does not drop its report; one log line when some were still on their way.
  void FinishReports(std::chrono::milliseconds limit);
  // The index of the screen shown, read once per shown frame: one-time drawing work (the AR
  // feed's warm-up) waits for a frame that changes the screen. Without it, that work waits
  // for the AR screen.
  void SetScreenSource(std::function<int()> screen);
  // Presents frames in the window and feeds its input; false when this build or machine has
  // no window.
  bool OpenWindow(std::string* error);
  // Pumps window events; false once the window was closed.
  bool PumpWindow();

  struct Impl;

 private:
  Options options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvar::app
