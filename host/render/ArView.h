#pragma once
// The AR view of the simulated device: the room drawn from the AR camera as the camera feed,
// under everything else (the renderer's background hook), with the placed model's soft contact
// shadow on the floor or the wall; and the detected planes and feature points drawn over it
// while detection shows them (the frame's overlay source), with the room's light for the 3D
// content.
//
//   ArView view(room, device);
//   renderer.SetBackgroundHook([&](BackgroundPass& p) { view.DrawBackground(p); });
//   frame.SetOverlaySource([&](SceneContent& c) { view.AddOverlays(c); });
//
// The room is drawn only while the AR session runs, so screens without AR keep their own
// background. Units are metres, the same world as the AR camera's, so a model drawn with the
// camera's projection stands in the room at true scale.
//
// The room's looks (RoomLooks: a texture per surface and the furniture's, doors' and windows')
// are baked once per view. Where frames are shown (a window, or every frame drawn headless),
// PrepareFeed() after each shown frame bakes them on a worker from the first frame on, then
// uploads them a texture a frame and draws the room once into a few pixels, so that the first
// AR frame does none of that. A frame drawn before the looks are done either waits for them
// (UnreadyLooks::Wait, the default: frames that are read back, saved or compared; with no
// worker started, it bakes them on several threads) or leaves the feed out (DrawWithoutFeed:
// frames only shown, as a phone's camera feed starts a few frames after its screen) until
// PrepareFeed has made it ready to draw, never a part-made room nor a frame that uploads it.
// DrawWithoutFeed needs PrepareFeed after every shown frame.
//
// Thread: the renderer's (frame) thread; the bake runs on its own worker. `room` and `device`
// must outlive the view, and the room must not change while the view exists.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"
#include "host/render/Renderer.h"
#include "host/render/RoomLooks.h"
#include "host/render/SceneDraw.h"
#include "platform/ArDevice.h"
#include "sim/Room.h"

namespace tvar::host {

// The placed model, for its contact shadow.
struct ContactShadowBox {
  Vec3 centre;  // world: the centre of its box
  Vec3 size;    // world metres along its own axes: width (x), height (y), depth (z)
  Quat rotation;
  bool onWall = false;  // false: stands on the floor (box bottom), true: hangs (box back)
};

class ArView {
 public:
  ArView(const sim::Room& room, const IArDevice& device);
  ~ArView();
  ArView(const ArView&) = delete;
  ArView& operator=(const ArView&) = delete;

  using ShadowSource = std::function<std::optional<ContactShadowBox>()>;
  void SetShadowSource(ShadowSource source) { shadow_ = std::move(source); }

  // What a frame drawn before the room's looks are done does.
  enum class UnreadyLooks { Wait, DrawWithoutFeed };
  void SetUnreadyLooks(UnreadyLooks u) { unready_ = u; }

  // Starts baking the room's looks on a worker; once per view, later calls do nothing.
  void StartLooks();
  // Once per shown frame, after it is drawn: starts the bake on the first call; once it is
  // done, uploads the looks ahead of the AR screen, a texture a call, then draws the room into
  // a small target of its own (the warm-up: the rasteriser's code generation) in a frame that
  // changed the screen (`screenChanged`), or a part a call once the AR screen waits for its
  // feed. Keeps the uploads from being released while no frame draws the room.
  void PrepareFeed(Renderer& renderer, bool screenChanged);
  // Whether the frame drawn last ran the AR session but left the feed out, its looks not done.
  bool FeedLeftOut() const { return feedLeftOut_ && device_.SessionEnabled(); }

  void DrawBackground(BackgroundPass& pass);
  void AddOverlays(SceneContent& content) const;

  // The look of one surface, for tests: the baked texture of room surface i (waits for it).
  const Texture& SurfaceTexture(size_t i);

 private:
  const RoomLooks* LooksForThisFrame();
  void WarmUpPart(Renderer& renderer);
  // Baked, uploaded and drawn once by PrepareFeed: a shown frame draws the feed.
  bool FeedShowable() const;
  void DrawFurniture(BackgroundPass& pass, const RoomLooks& looks, const sim::RoomFurniture& f);
  void DrawOpenings(BackgroundPass& pass, const RoomLooks& looks);
  void DrawShadow(BackgroundPass& pass, const ContactShadowBox& box);

  const sim::Room& room_;
  const IArDevice& device_;
  ShadowSource shadow_;
  std::unique_ptr<RoomLooksBaker> looks_;
  UnreadyLooks unready_ = UnreadyLooks::Wait;
  bool feedLeftOut_ = false;
  std::vector<const Texture*> feedTextures_;  // the looks' textures, once baked
  size_t feedUploaded_ = 0;                   // how many of them PrepareFeed uploaded
  // PrepareFeed's warm-up: the room drawn in kWarmParts parts into a small target of its own.
  static constexpr int kWarmParts = 3;
  // PrepareFeed's time for uploads in a call while the AR screen waits for its feed.
  static constexpr std::chrono::milliseconds kHurriedUploads{4};
  int warmedParts_ = 0;
  int warming_ = -1;  // the part being drawn, -1 when none: the whole room
  std::shared_ptr<Texture> warmTarget_;
  // The contact shadow: a soft rectangle, alpha only, made for the half sizes and margin in
  // its key (millimetres), and made again when they change.
  Texture shadowTexture_;
  Vec3 shadowKey_{-1, -1, -1};
};

}  // namespace tvar::host
