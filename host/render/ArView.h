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
// background. Surfaces get their look baked once into textures (wood planks, paint, tiles;
// the light of a ceiling lamp and the window; darker corners and contact darkening under the
// furniture). Units are metres, the same world as the AR camera's, so a model drawn with the
// camera's projection stands in the room at true scale.
//
// Thread: the renderer's (frame) thread. `room` and `device` must outlive the view.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"
#include "host/render/Renderer.h"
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

  void DrawBackground(BackgroundPass& pass);
  void AddOverlays(SceneContent& content) const;

  // The look of one surface, for tests: the baked texture of room surface i.
  const Texture& SurfaceTexture(size_t i);

 private:
  struct Baked;
  void Bake();
  void DrawFurniture(BackgroundPass& pass, const sim::RoomFurniture& f);
  void DrawOpenings(BackgroundPass& pass);
  void DrawShadow(BackgroundPass& pass, const ContactShadowBox& box);

  const sim::Room& room_;
  const IArDevice& device_;
  ShadowSource shadow_;
  std::unique_ptr<Baked> baked_;
};

}  // namespace tvar::host
