// The AR view over the simulated device, drawn headless: the room as the camera feed, only
// while the AR session runs; planes and points while they are shown; the contact shadow; and
// a model drawn with the AR camera's projection at true scale. Frames are written to
// golden-out/ar_view for a person to look at.
#include "host/render/ArView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/PngCodec.h"
#include "engine/scene3d/Camera.h"
#include "engine/scene3d/MeshRenderer.h"
#include "host/render/EngineFrame.h"
#include "platform/Ar.h"
#include "sim/RoomFile.h"
#include "sim/SimArDevice.h"
#include "sim/SimDisplay.h"
#include "tests/host_render/RenderFixtures.h"

namespace tvar::host {
namespace {

using tvar::testing::PixelAt;
using tvar::testing::Px;

constexpr int kW = 540, kH = 1170;

class ArViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVAR_REQUIRE_GL();
    sim::RoomResult r = sim::ReadRoomFile(std::string(TVAR_ASSETS_DIR) + "/rooms/living_room.json");
    ASSERT_TRUE(r.ok()) << r.error;
    room_ = std::move(r.room);
    device_ = std::make_unique<sim::SimArDevice>(room_, 1);
    engine_.SetService<IDisplay>(&display_);
    engine_.SetService<IArDevice>(device_.get());
    sim::InstallArHooks(engine_, *device_, display_);
    SceneObject* session = engine_.CreateObject("AR Session");
    session_ = session->AddComponent<ARSession>();
    session->AddComponent<ARPointCloudManager>();
    SceneObject* origin = engine_.CreateObject("AR Session Origin");
    planes_ = origin->AddComponent<ARPlaneManager>();
    SceneObject* cam = engine_.CreateObject("AR Camera", origin);
    cam->AddComponent<Camera>();
    cam->AddComponent<ARCamera>();
    view_ = std::make_unique<ArView>(room_, *device_);
    Renderer& renderer = *tvar::testing::SharedHeadless().renderer;
    renderer.SetBackgroundHook([this](BackgroundPass& p) { view_->DrawBackground(p); });
    frame_ = std::make_unique<EngineFrame>(renderer);
    frame_->SetOverlaySource([this](SceneContent& c) { view_->AddOverlays(c); });
  }
  void TearDown() override {
    if (tvar::testing::SharedHeadless().renderer)
      tvar::testing::SharedHeadless().renderer->SetBackgroundHook(nullptr);
  }

  Texture Draw(const std::string& name) {
    frame_->Draw(engine_, kW, kH);
    Texture t = tvar::testing::SharedHeadless().renderer->ReadFrame();
    std::filesystem::path dir = std::filesystem::path(TVAR_GOLDEN_OUT_DIR) / "ar_view";
    std::filesystem::create_directories(dir);
    PngEncoded png = EncodePng(t, 1);
    std::ofstream((dir / (name + ".png")).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.bytes.data()), std::streamsize(png.bytes.size()));
    return t;
  }

  // A box standing in for a placed model, drawn with an unlit magenta material.
  void PlaceBox(Vec3 centre, Vec3 size, Quat rotation) {
    SceneObject* o = engine_.CreateObject("Model");
    o->transform.SetPosition(centre);
    o->transform.SetRotation(rotation);
    auto* mr = o->AddComponent<MeshRenderer>();
    mr->mesh = tvar::testing::MakeBox(size);
    auto m = std::make_shared<Material>();
    m->SetShader(kShaderUnlit);
    m->baseColorFactor = {1, 0, 1, 1};
    mr->SetSharedMaterials({m});
  }

  // The services before the engine: its components call them until it is gone.
  sim::Room room_;
  sim::SimDisplay display_{sim::DisplayConfig{kW, kH, 0}};
  std::unique_ptr<sim::SimArDevice> device_;
  Engine engine_;
  ARSession* session_ = nullptr;
  ARPlaneManager* planes_ = nullptr;
  std::unique_ptr<ArView> view_;
  std::unique_ptr<EngineFrame> frame_;
};

bool IsMagenta(Px p) {
  return p.r > 240 && p.g < 20 && p.b > 240;
}

TEST_F(ArViewTest, TheRoomIsTheFeedOnlyWhileTheSessionRuns) {
  engine_.Frame();
  Texture on = Draw("living_room_start");
  // The lower part of the frame looks down at the oak floor: brown, red over green over blue.
  Px floor = PixelAt(on, kW / 2, kH - 40);
  EXPECT_GT(floor.r, floor.g);
  EXPECT_GT(floor.g, floor.b);
  EXPECT_GT(floor.r, 70);
  // The middle looks at the far wall: light paint.
  Px wall = PixelAt(on, kW / 2, kH / 3);
  EXPECT_GT(wall.r + wall.g + wall.b, 3 * 150);
  session_->SetEnabled(false);
  Texture off = Draw("session_off");
  Px black = PixelAt(off, kW / 2, kH - 40);
  EXPECT_EQ(black.r + black.g + black.b, 0) << "no feed without a session";
}

TEST_F(ArViewTest, AFrameDrawnBeforeTheLooksAreBakedLeavesTheFeedOutOrWaits) {
  engine_.Frame();
  // A shown frame does not wait: the session's picture is drawn without the room (the clear
  // colour, as before a camera's first picture), never with part of it, and without the
  // feature points that would float on nothing.
  ASSERT_FALSE(device_->FeaturePoints().empty());
  view_->SetUnreadyLooks(ArView::UnreadyLooks::DrawWithoutFeed);
  Texture early = Draw("feed_left_out");
  EXPECT_TRUE(view_->FeedLeftOut());
  int lit = 0;
  for (int y = 0; y < kH; y += 3)
    for (int x = 0; x < kW; x += 3) {
      Px p = PixelAt(early, x, y);
      lit += p.r + p.g + p.b > 0;
    }
  EXPECT_EQ(lit, 0);
  // The worker done (the drawing above started it), the feed still waits until PrepareFeed
  // has uploaded the looks and drawn them once: no shown frame does that work itself.
  view_->SurfaceTexture(0);
  Draw("feed_baked_not_prepared");
  EXPECT_TRUE(view_->FeedLeftOut());
  Renderer& renderer = *tvar::testing::SharedHeadless().renderer;
  for (size_t i = 0; i < room_.surfaces.size() + 4 + 3; ++i)
    view_->PrepareFeed(renderer, false);
  Texture later = Draw("feed_after_bake");
  EXPECT_FALSE(view_->FeedLeftOut());
  EXPECT_EQ(renderer.Stats().textureUploads, 0);
  Px floor = PixelAt(later, kW / 2, kH - 40);
  EXPECT_GT(floor.r, floor.g);
  EXPECT_GT(floor.r, 70);
  session_->SetEnabled(false);
  Draw("feed_left_out_session_off");
  EXPECT_FALSE(view_->FeedLeftOut()) << "no session, no feed to leave out";

  // A frame that is read (the default) waits for a bake still running.
  ArView reading(room_, *device_);
  reading.StartLooks();
  ArView* shown = view_.get();
  tvar::testing::SharedHeadless().renderer->SetBackgroundHook(
      [&reading](BackgroundPass& p) { reading.DrawBackground(p); });
  session_->SetEnabled(true);
  engine_.Frame();
  Texture waited = Draw("feed_waited_for");
  EXPECT_FALSE(reading.FeedLeftOut());
  for (auto [x, y] : {std::pair{kW / 2, kH - 40}, {kW / 2, kH / 3}}) {
    Px a = PixelAt(waited, x, y), b = PixelAt(later, x, y);
    EXPECT_EQ(a.r + a.g + a.b, b.r + b.g + b.b) << "the same room at " << x << "," << y;
  }
  tvar::testing::SharedHeadless().renderer->SetBackgroundHook(
      [shown](BackgroundPass& p) { shown->DrawBackground(p); });
}

TEST_F(ArViewTest, APreparedFeedUploadsNothingInTheFirstArFrame) {
  Renderer& renderer = *tvar::testing::SharedHeadless().renderer;
  // Ahead of the AR screen (no session yet): a texture a call.
  session_->SetEnabled(false);
  engine_.Frame();
  ASSERT_FALSE(device_->SessionEnabled());
  const size_t before = renderer.LiveTextureCount();
  // The first call starts the bake on a worker and uploads nothing.
  view_->PrepareFeed(renderer, false);
  EXPECT_EQ(renderer.LiveTextureCount(), before);
  view_->SurfaceTexture(0);  // the worker is done
  // Then one texture a call: the room's surfaces, then the furniture's, door's and window's.
  const size_t looks = room_.surfaces.size() + 4;
  for (size_t i = 1; i <= looks; ++i) {
    view_->PrepareFeed(renderer, false);
    EXPECT_EQ(renderer.LiveTextureCount(), before + i) << "call " << i;
  }
  // The warm-up waits for a frame that changes the screen (no AR screen yet), then draws the
  // room into a small target of its own, and nothing more after that.
  view_->PrepareFeed(renderer, false);
  EXPECT_EQ(renderer.LiveTextureCount(), before + looks);
  view_->PrepareFeed(renderer, true);
  EXPECT_EQ(renderer.LiveTextureCount(), before + looks + 1);
  view_->PrepareFeed(renderer, true);
  EXPECT_EQ(renderer.LiveTextureCount(), before + looks + 1);

  session_->SetEnabled(true);
  engine_.Frame();
  Texture t = Draw("prepared_feed");
  EXPECT_EQ(renderer.Stats().textureUploads, 0);
  Px floor = PixelAt(t, kW / 2, kH - 40);
  EXPECT_GT(floor.r, floor.g);
  EXPECT_GT(floor.g, floor.b);
}

TEST_F(ArViewTest, FurnitureStandsInTheRoom) {
  // From the east side, looking at the sofa against the west wall: its blue-grey fabric fills
  // the middle of the frame.
  device_->SetCamera({1.2f, 1.3f, 0.1f}, -90, 25);
  engine_.Frame();
  Texture t = Draw("sofa_view");
  int fabric = 0;
  for (int y = kH / 3; y < 2 * kH / 3; y += 10)
    for (int x = kW / 4; x < 3 * kW / 4; x += 10) {
      Px p = PixelAt(t, x, y);
      if (p.b > p.r + 8 && p.r < 140) ++fabric;
    }
  EXPECT_GT(fabric, 50);
}

TEST_F(ArViewTest, PlanesAndPointsShowWhileDetectionShowsThem) {
  device_->SetCamera({0.3f, 1.4f, -1.4f}, 0, 40);
  engine_.RunSeconds(3);
  ASSERT_FALSE(device_->Planes().empty());
  ASSERT_FALSE(device_->FeaturePoints().empty());
  Texture shown = Draw("planes_and_points");
  planes_->HideAllPlanes();
  Texture hidden = Draw("planes_hidden");
  // Somewhere on the detected floor the plane's blue tint makes the pixel bluer than without.
  int bluer = 0;
  for (int y = kH / 2; y < kH; y += 20)
    for (int x = 20; x < kW; x += 20) {
      Px a = PixelAt(shown, x, y), b = PixelAt(hidden, x, y);
      if (a.b - a.r > b.b - b.r + 10) ++bluer;
    }
  EXPECT_GT(bluer, 20);
}

TEST_F(ArViewTest, ModelStandsAtTrueScaleOverTheFeed) {
  // A 1.0 m wide box, its front 3.0 m straight ahead of the camera at eye height.
  device_->SetCamera({0, 1.2f, -1.5f}, 0, 0);
  PlaceBox({0, 1.2f, 1.5f + 0.025f}, {1.0f, 0.6f, 0.05f}, Quat::Identity());
  engine_.Frame();
  Texture t = Draw("true_scale_box");
  int left = -1, right = -1;
  for (int x = 0; x < kW; ++x)
    if (IsMagenta(PixelAt(t, x, kH / 2))) {
      if (left < 0) left = x;
      right = x;
    }
  ASSERT_GE(left, 0) << "the model is drawn over the room";
  float fovV = device_->CameraFieldOfView(float(kW) / float(kH));
  float focal = float(kH) / 2 / std::tan(fovV * 0.5f * kDegToRad);
  float expected = 1.0f / 3.0f * focal;
  EXPECT_NEAR(float(right - left + 1), expected, 2.0f);
}

TEST_F(ArViewTest, ContactShadowDarkensTheFloorOrTheWallRoundTheModel) {
  struct Case {
    const char* name;
    Vec3 camera;
    float pitch;
    Vec3 size, centre;
    Quat rotation;
    bool onWall;
  } cases[] = {
      // A stand set on the floor, seen from above and behind.
      {"floor_shadow", {0, 1.5f, -1.9f}, 35, {1.2f, 0.7f, 0.35f}, {0, 0.35f, 0.6f}, {}, false},
      // A wall set on the north wall (z = 2.1), its back on the wall, facing the room.
      {"wall_shadow",
       {0, 1.3f, -0.6f},
       0,
       {1.2f, 0.7f, 0.05f},
       {0, 1.3f, 2.1f - 0.025f},
       Quat::Euler(0, 180, 0),
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_->SetCamera(c.camera, 0, c.pitch);
    SceneObject* model = nullptr;
    PlaceBox(c.centre, c.size, c.rotation);
    model = engine_.FindObject("Model");
    engine_.Frame();
    view_->SetShadowSource(nullptr);
    Texture without = Draw(std::string("no_") + c.name);
    ContactShadowBox box{c.centre, c.size, c.rotation, c.onWall};
    view_->SetShadowSource([box] { return std::optional<ContactShadowBox>(box); });
    Texture with = Draw(c.name);
    // Round the model the room is darker with the shadow; farther away it is untouched.
    int darker = 0, same = 0;
    for (int y = 0; y < kH; y += 4)
      for (int x = 0; x < kW; x += 4) {
        Px a = PixelAt(with, x, y), b = PixelAt(without, x, y);
        if (IsMagenta(b)) continue;
        if (a.r + a.g + a.b < b.r + b.g + b.b - 30)
          ++darker;
        else
          ++same;
      }
    EXPECT_GT(darker, 100);
    EXPECT_GT(same, darker) << "the shadow stays near the model";
    engine_.Destroy(model);
  }
}

}  // namespace
}  // namespace tvar::host
