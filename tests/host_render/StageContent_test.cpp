/*
 * Builds a small engine scene and checks what AddStageContent gathers from it for one camera: the
 * lighting and the floor shadow's mesh. The fixture sets up one root holding the camera, a pivot
 * with the model, and the shadow that targets the pivot. Each test then alters that scene and
 * collects again, so every expectation reflects the scene's state at that moment.
 */
#include "host/render/StageContent.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/scene3d/FloorShadow.h"
#include "engine/scene3d/Light.h"
#include "engine/scene3d/MeshRenderer.h"

namespace tvar::host {
namespace {

// A stage as scene data builds it: a root with a camera, lights and a floor shadow under a
// pivot that holds a one-metre cube standing on y = -0.5.
class StageContentTest : public ::testing::Test {
 protected:
  StageContentTest() {
    root = engine.CreateObject("Stage");
    camera = engine.CreateObject("Camera", root)->AddComponent<Camera>();
    pivot = engine.CreateObject("Pivot", root);
    model = engine.CreateObject("Model", pivot);
    auto mesh = std::make_shared<Mesh>();
    // One triangle is enough: its corners span the whole cube's bounds, -0.5 to 0.5 on each axis.
    mesh->positions = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}};
    mesh->indices = {0, 1, 2};
    mesh->subMeshes = {{0, 3}};
    model->AddComponent<MeshRenderer>()->mesh = mesh;
    shadow = engine.CreateObject("Shadow", root)->AddComponent<FloorShadow>();
    shadow->target = pivot;
    // With no margin the footprint equals the model's own half-width of 0.5, which the shadow test
    // checks.
    shadow->margin = 0;
  }
  SceneContent Content() {
    // A fresh SceneContent per call keeps meshes from an earlier collection out of the counts.
    SceneContent c;
    AddStageContent(*camera, c);
    return c;
  }

  Engine engine;
  SceneObject *root = nullptr, *pivot = nullptr, *model = nullptr;
  Camera* camera = nullptr;
  FloorShadow* shadow = nullptr;
};

TEST_F(StageContentTest, LightsUnderTheCameraRootBecomeKeyFillAndAmbient) {
  const SceneLighting defaults;
  shadow->SetEnabled(false);
  EXPECT_EQ(Content().lighting.toLight, defaults.toLight) << "no lights: the default stays";

  SceneObject* key = engine.CreateObject("Key", root);
  key->transform.SetLocalEulerAngles({90, 0, 0});  // shining straight down
  key->AddComponent<Light>()->intensity = 0.8f;
  SceneObject* fill = engine.CreateObject("Fill", root);  // shining along +z
  Light* f = fill->AddComponent<Light>();
  f->color = {0.5f, 0.5f, 1};
  f->intensity = 0.5f;
  for (float a : {0.1f, 0.2f}) {
    Light* amb = engine.CreateObject("Ambient", root)->AddComponent<Light>();
    amb->type = "Ambient";
    amb->color = {a, a, a};
  }
  // Lights of another root do not reach this camera.
  engine.CreateObject("Elsewhere")->AddComponent<Light>()->intensity = 9;

  const SceneLighting l = Content().lighting;
  // toLight points against the shining direction: a light shining along -y gives y = 1, and the
  // fill along +z gives z = -1.
  EXPECT_NEAR(l.toLight.y, 1, 1e-5);
  EXPECT_FLOAT_EQ(l.intensity, 0.8f);
  EXPECT_NEAR(l.toFill.z, -1, 1e-5);
  // Colour times intensity: 0.5 x 0.5 = 0.25 for red, 1 x 0.5 = 0.5 for blue.
  EXPECT_FLOAT_EQ(l.fill.r, 0.25f);
  EXPECT_FLOAT_EQ(l.fill.b, 0.5f);
  // Ambient lights add up: 0.1 + 0.2 = 0.3.
  EXPECT_NEAR(l.ambient.g, 0.3f, 1e-6);
}

TEST_F(StageContentTest, TheFloorShadowLiesUnderTheLowestPointOnlyWithTheRequiredChild) {
  SceneContent c = Content();
  // The model's own mesh is not in this list; the single entry is the shadow.
  ASSERT_EQ(c.meshes.size(), 1u);
  const Mat4& m = c.meshes[0].model;
  EXPECT_NEAR(m.MultiplyPoint({0, 0, 0}).y, -0.5f, 0.01f);
  EXPECT_NEAR(m.MultiplyPoint({0.5f, 0, 0}).x, 0.5f, 1e-5);  // the footprint, no margin
  ASSERT_EQ(c.meshes[0].materials.size(), 1u);
  EXPECT_EQ(c.meshes[0].materials[0]->alphaMode, AlphaMode::Blend);

  // Raised and turned with its pivot: the shadow follows the lowest point.
  pivot->transform.localPosition = {0, 2, 0};
  // The lowest point moves from -0.5 to -0.5 + 2 = 1.5.
  EXPECT_NEAR(Content().meshes[0].model.MultiplyPoint({0, 0, 0}).y, 1.5f, 0.01f);

  shadow->requireChild = "Stand";
  EXPECT_TRUE(Content().meshes.empty());
  // Stand sits under the model, not directly under the target pivot, and still satisfies the
  // requirement.
  SceneObject* stand = engine.CreateObject("Stand", model);
  EXPECT_EQ(Content().meshes.size(), 1u);
  stand->SetActive(false);
  EXPECT_TRUE(Content().meshes.empty());
  stand->SetActive(true);
  model->SetActive(false);
  EXPECT_TRUE(Content().meshes.empty()) << "no shown meshes, no shadow";
}

}  // namespace
}  // namespace tvar::host
