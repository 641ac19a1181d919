// The mesh program's warm-up: it draws each material combination once, into a target of its
// own, and leaves what the last frame and the scene's render textures show as they were.
#include "host/render/ModelWarmUp.h"

#include <gtest/gtest.h>

#include "tests/host_render/RenderFixtures.h"

namespace tvar::host {
namespace {

using tvar::testing::SharedHeadless;

TEST(ModelWarmUp, DrawsEveryCombinationOnceAndLeavesTheShownFrameAndTargetsAlone) {
  TVAR_REQUIRE_GL();
  Renderer& r = *SharedHeadless().renderer;
  auto target = std::make_shared<Texture>(32, 32);
  target->name = "preview";
  auto quad = tvar::testing::MakeQuad(4, 4);
  Material red;
  red.SetShader(kShaderUnlit);
  red.baseColorFactor = {1, 0, 0, 1};
  SceneContent scene;
  scene.meshes.push_back({quad, {&red}, Mat4::TRS({0, 0, 0}, {}, Vec3::One())});
  CameraView cam;
  cam.position = {0, 0, -3};
  cam.target = target;
  cam.clearColor = {0, 1, 0, 1};

  r.BeginFrame(24, 40, {0, 0, 1, 1});
  r.DrawCamera(cam, scene);
  UiDrawItem half;
  half.rect = {0, 0, 12, 40};
  half.texture = target.get();
  r.DrawUi(std::span(&half, 1));
  r.EndFrame();
  const Texture before = r.ReadFrame();
  ASSERT_TRUE(r.ReadTarget(*target));
  const auto targetBefore = target->pixels;
  const int drawsBefore = r.Stats().meshDraws;

  ModelWarmUp warm;
  EXPECT_FALSE(warm.Done());
  warm.WarmUp(r);
  EXPECT_TRUE(warm.Done());
  // Opaque and blended, each with no, a power-of-two and another base and emissive texture.
  EXPECT_EQ(r.Stats().meshDraws - drawsBefore, 2 * 3 * 3);
  warm.WarmUp(r);
  EXPECT_EQ(r.Stats().meshDraws - drawsBefore, 2 * 3 * 3) << "a second warm-up drew again";

  const Texture after = r.ReadFrame();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_TRUE(after.pixels == before.pixels) << "the warm-up changed the frame shown";
  ASSERT_TRUE(r.ReadTarget(*target));
  EXPECT_TRUE(target->pixels == targetBefore) << "the warm-up drew into the scene's target";
}

}  // namespace
}  // namespace tvar::host
