// A downloaded model's textures and meshes made ahead: one a call with no budget, textures
// first, gone entries skipped, and a first drawing frame that then uploads nothing, against
// the same model drawn without them made ahead.
#include "host/render/ModelUploads.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/scene3d/Material.h"
#include "tests/host_render/RenderFixtures.h"

namespace tvar::host {
namespace {

using tvar::testing::SharedHeadless;

Renderer& R() {
  return *SharedHeadless().renderer;
}

// A small model: a body box and a screen quad whose material has a picture as its base and
// emissive texture, and a stand box with a texture of its own.
struct Model {
  std::shared_ptr<Texture> picture =
      std::make_shared<Texture>(tvar::testing::Solid(40, 24, 30, 120, 220));
  std::shared_ptr<Texture> metal =
      std::make_shared<Texture>(tvar::testing::Solid(8, 8, 90, 90, 90));
  std::shared_ptr<const Mesh> body = tvar::testing::MakeBox({2, 1.2f, 0.2f});
  std::shared_ptr<const Mesh> screen = tvar::testing::MakeQuad(1.8f, 1.0f);
  Material bodyMat, screenMat;

  Model() {
    bodyMat.baseColorTexture = metal;
    screenMat.baseColorTexture = picture;
    screenMat.emissiveTexture = picture;
    screenMat.emissiveFactor = {0.6f, 0.6f, 0.6f};
  }
  std::vector<std::weak_ptr<Texture>> Textures() const { return {picture, metal}; }
  std::vector<std::weak_ptr<const Mesh>> Meshes() const { return {body, screen}; }

  // One frame that draws the model into a small render texture; the frame's stats.
  FrameStats Draw() const {
    CameraView cam;
    cam.position = {0, 0, -5};
    cam.target = std::make_shared<Texture>();
    cam.target->width = 32;
    cam.target->height = 32;
    SceneContent content;
    content.meshes.push_back({body, {&bodyMat}, Mat4::TRS({0, 0, 0.2f}, Quat{}, {1, 1, 1})});
    content.meshes.push_back({screen, {&screenMat}, Mat4{}});
    R().BeginFrame(32, 32);
    R().DrawCamera(cam, content);
    R().EndFrame();
    return R().Stats();
  }
};

TEST(ModelUploads, TheFirstDrawingFrameUploadsNothingOnceAllIsMade) {
  TVAR_REQUIRE_GL();
  {
    const Model control;
    const FrameStats s = control.Draw();
    EXPECT_EQ(s.textureUploads, 2) << "the picture, shared by two slots, uploads once";
    EXPECT_EQ(s.meshUploads, 2);
  }
  Model model;
  ModelUploads uploads(std::chrono::microseconds(0));
  uploads.Add(model.Textures(), model.Meshes());
  ASSERT_EQ(uploads.Pending(), 4u);
  int calls = 0;
  while (uploads.Pending() > 0 && calls < 10) {
    uploads.Prepare(R());
    ++calls;
  }
  EXPECT_EQ(calls, 4) << "one texture or mesh a call without a budget";
  const FrameStats s = model.Draw();
  EXPECT_EQ(s.textureUploads, 0);
  EXPECT_EQ(s.meshUploads, 0);
  EXPECT_GT(s.meshDraws, 0);
}

TEST(ModelUploads, TexturesGoFirstAndEntriesOfAGonePackageAreSkipped) {
  TVAR_REQUIRE_GL();
  auto model = std::make_unique<Model>();
  Model kept;
  ModelUploads uploads(std::chrono::microseconds(0));
  uploads.Add(kept.Textures(), {});
  uploads.Add(model->Textures(), model->Meshes());
  uploads.Add({}, kept.Meshes());
  EXPECT_EQ(uploads.Pending(), 8u);
  uploads.Prepare(R());
  EXPECT_NE(kept.picture->gpuHandle, 0u) << "the first texture queued is made first";
  EXPECT_EQ(kept.metal->gpuHandle, 0u) << "and only it";
  model.reset();  // its package unloaded before its turn
  uploads.Prepare(R());
  EXPECT_NE(kept.metal->gpuHandle, 0u);
  uploads.Prepare(R());  // the gone model's textures and meshes are passed over
  EXPECT_EQ(uploads.Pending(), 1u) << "the kept body is made; its screen is left";
  uploads.Prepare(R());
  EXPECT_EQ(uploads.Pending(), 0u);
  uploads.Prepare(R());  // nothing left: nothing happens
  const FrameStats s = kept.Draw();
  EXPECT_EQ(s.textureUploads, 0);
  EXPECT_EQ(s.meshUploads, 0);
}

TEST(ModelUploads, AddingDropsWhatHasGoneSoTheQueueFollowsTheLoadedPackages) {
  ModelUploads uploads;
  for (int i = 0; i < 20; ++i) {
    Model gone;  // made and unloaded without a frame in between
    uploads.Add(gone.Textures(), gone.Meshes());
  }
  EXPECT_EQ(uploads.Pending(), 4u) << "only the last one's entries, gone since, until the next Add";
  Model live;
  uploads.Add(live.Textures(), live.Meshes());
  EXPECT_EQ(uploads.Pending(), 4u);
}

}  // namespace
}  // namespace tvar::host
