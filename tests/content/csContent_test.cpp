// The presentation component and the spinner, on instances made from templates.
#include "preview/csContent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/scene3d/VideoPlayer.h"
#include "preview/Rotate.h"
#include "tests/content/ContentFixture.h"

namespace tvar::test {
namespace {

// root
//   Body            (renderer, shared material)
//   Screen
//     Image         (renderer, the picture material, shared with "Poster")
//   Poster          (renderer, the picture material)
//   Video           (video player)
struct Model {
  std::unique_ptr<SceneObject> root = SceneObject::CreateTemplate("65AB12_Stand_Prefab");
  std::shared_ptr<Material> picture = std::make_shared<Material>();
  SceneObject* Add(SceneObject* parent, const std::string& name, bool withRenderer = true) {
    SceneObject* o = parent->CreateChild(name);
    if (withRenderer) o->AddComponent<MeshRenderer>()->SetSharedMaterials({picture});
    return o;
  }
  Model() {
    picture->name = "Picture";
    Add(root.get(), "Body");
    Add(Add(root.get(), "Screen", false), "Image");
    Add(root.get(), "Poster");
    root->CreateChild("Video")->AddComponent<VideoPlayer>();
  }
};

class csContentTest : public ::testing::Test {
 protected:
  csContent* Present(const SceneObject& tmpl, bool isView = true) {
    instance = engine.Instantiate(tmpl);
    auto* c = instance->AddComponent<csContent>();
    c->Init(isView);
    return c;
  }
  Engine engine{std::make_unique<FixedClock>(1.0 / 60.0)};
  SceneObject* instance = nullptr;
};

TEST_F(csContentTest, FindsThePartsSwitchesThePicturesOwnMaterialAndHidesTheVideo) {
  Model m;
  csContent* c = Present(*m.root);
  SceneObject* image = instance->FindChild("Screen/Image");
  SceneObject* video = instance->FindChild("Video");
  EXPECT_EQ(c->objImage.Get(), image);
  ASSERT_TRUE(c->videoPlayer);
  EXPECT_EQ(c->videoPlayer->Owner(), video);
  EXPECT_TRUE(image->ActiveSelf());
  EXPECT_FALSE(video->ActiveSelf());
  EXPECT_FALSE(c->videoPlayer->IsPlaying());

  auto* r = image->GetComponent<MeshRenderer>();
  ASSERT_TRUE(r->HasOwnMaterial());
  const Material& own = *r->SharedMaterial();
  EXPECT_EQ(own.Shader(), "Standard (Specular setup)");
  EXPECT_TRUE(own.IsKeywordEnabled("_EMISSION"));
  EXPECT_FLOAT_EQ(own.GetFloat("_Glossiness", -1), 0.5f);
  // Nobody else's material changed: not the template's, not the poster's that shares it.
  EXPECT_NE(&own, m.picture.get());
  EXPECT_EQ(m.picture->Shader(), "Standard");
  EXPECT_FALSE(m.picture->IsKeywordEnabled("_EMISSION"));
  EXPECT_FALSE(m.picture->HasFloat("_Glossiness"));
  EXPECT_EQ(instance->FindChild("Poster")->GetComponent<MeshRenderer>()->SharedMaterial(),
            m.picture.get());
  // A second instance starts from the template's material again.
  SceneObject* first = instance;
  Present(*m.root);
  EXPECT_NE(instance->FindChild("Screen/Image")->GetComponent<MeshRenderer>()->SharedMaterial(),
            first->FindChild("Screen/Image")->GetComponent<MeshRenderer>()->SharedMaterial());
}

TEST_F(csContentTest, TheLastShownMatchInPreOrderWins) {
  Model m;
  // A second Image after the first in pre-order (root's child, after "Screen").
  m.Add(m.root.get(), "Image");
  csContent* c = Present(*m.root);
  ASSERT_TRUE(c->objImage);
  EXPECT_EQ(c->objImage->Parent(), instance);  // not Screen/Image
  // The earlier one was not touched.
  EXPECT_FALSE(instance->FindChild("Screen/Image")->GetComponent<MeshRenderer>()->HasOwnMaterial());
}

TEST_F(csContentTest, HiddenObjectsAreNotSeen) {
  struct Case {
    const char* what;
    const char* hide;      // path to hide in the template
    const char* expected;  // where objImage ends up, or ""
  } cases[] = {
      {"the later image hidden", "Image", "Screen/Image"},
      {"the earlier image's parent hidden", "Screen", "Image"},
      {"both hidden", "", ""},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    Model m;
    m.Add(m.root.get(), "Image");  // the later one
    if (std::string(cs.hide).empty()) {
      m.root->FindChild("Screen")->SetActive(false);
      m.root->FindChild("Image")->SetActive(false);
    } else {
      m.root->FindChild(cs.hide)->SetActive(false);
    }
    csContent* c = Present(*m.root);
    if (std::string(cs.expected).empty()) {
      EXPECT_FALSE(c->objImage);
    } else {
      EXPECT_EQ(c->objImage.Get(), instance->FindChild(cs.expected));
    }
  }
  // A hidden image keeps its authored material and is left alone by Play and Stop.
  Model m;
  m.root->FindChild("Screen/Image")->SetActive(false);
  m.root->FindChild("Poster")->SetName("Other");
  csContent* c = Present(*m.root);
  SceneObject* image = instance->FindChild("Screen/Image");
  EXPECT_FALSE(c->objImage);
  EXPECT_FALSE(image->GetComponent<MeshRenderer>()->HasOwnMaterial());
  c->Play();
  c->Stop();
  EXPECT_FALSE(image->ActiveSelf());
}

TEST_F(csContentTest, ALaterVideoWithoutAPlayerLeavesNone) {
  Model m;
  m.root->CreateChild("Video");  // after the one with a player
  csContent* c = Present(*m.root);
  EXPECT_FALSE(c->videoPlayer);
  // The earlier video part stays as authored: shown.
  EXPECT_TRUE(instance->Child(3)->ActiveSelf());
  EXPECT_EQ(instance->Child(3)->Name(), "Video");
}

TEST_F(csContentTest, InitFalseHidesBothAndPlayStopSwitchBetweenThem) {
  Model m;
  csContent* c = Present(*m.root, false);
  SceneObject* image = instance->FindChild("Screen/Image");
  SceneObject* video = instance->FindChild("Video");
  EXPECT_FALSE(image->ActiveSelf());
  EXPECT_FALSE(video->ActiveSelf());

  Present(*m.root, true);
  c = instance->GetComponent<csContent>();
  image = instance->FindChild("Screen/Image");
  video = instance->FindChild("Video");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    c->Play();
    EXPECT_FALSE(image->ActiveSelf());
    EXPECT_TRUE(video->ActiveSelf());
    EXPECT_TRUE(c->videoPlayer->IsPlaying());
    c->Stop();
    EXPECT_TRUE(image->ActiveSelf());
    EXPECT_FALSE(video->ActiveSelf());
    EXPECT_FALSE(c->videoPlayer->IsPlaying());
  }
}

TEST_F(csContentTest, AModelWithNeitherPartIsLeftAlone) {
  auto root = SceneObject::CreateTemplate("plain");
  root->CreateChild("Body")->AddComponent<MeshRenderer>()->SetSharedMaterials(
      {std::make_shared<Material>()});
  csContent* c = Present(*root);
  c->Play();
  c->Stop();
  EXPECT_FALSE(c->objImage);
  EXPECT_FALSE(c->videoPlayer);
  EXPECT_TRUE(instance->FindChild("Body")->ActiveSelf());
  EXPECT_FALSE(instance->FindChild("Body")->GetComponent<MeshRenderer>()->HasOwnMaterial());
}

TEST_F(csContentTest, PackagedTemplatesArePresentedTheSameWay) {
  auto package = MakePackage("A9", {65}, {}, 10);  // a flagship: it has a video part
  ASSERT_TRUE(package);
  TemplateHandle t = package->FindTemplate("65A9_Wall_Prefab");
  ASSERT_TRUE(t);
  csContent* c = Present(*t);
  ASSERT_TRUE(c->objImage);
  ASSERT_TRUE(c->videoPlayer);
  EXPECT_EQ(c->videoPlayer->clip, "video/a9.mp4");
  EXPECT_TRUE(c->objImage->ActiveSelf());
  EXPECT_FALSE(c->videoPlayer->Owner()->ActiveSelf());
  const Material* own = c->objImage->GetComponent<MeshRenderer>()->SharedMaterial();
  EXPECT_EQ(own->Shader(), "Standard (Specular setup)");
  EXPECT_TRUE(own->baseColorTexture);  // the picture stays
  EXPECT_EQ(t->FindChild("Image")->GetComponent<MeshRenderer>()->SharedMaterial()->Shader(),
            "Standard");
}

TEST(Rotate, SpinsUprightAboutItsVerticalAxis) {
  Engine engine{std::make_unique<FixedClock>(1.0 / 60.0)};
  SceneObject* o = engine.CreateObject("spinner");
  o->transform.SetLocalEulerAngles({30, 10, 0});
  auto* r = o->AddComponent<Rotate>();
  EXPECT_FLOAT_EQ(r->rotSpeed, 250);
  engine.RunFrames(1);
  Vec3 e = o->transform.LocalEulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3);
  EXPECT_NEAR(e.z, 0, 1e-3);
  const Vec3 up = o->transform.Up();
  EXPECT_NEAR(up.y, 1, 1e-5);  // upright after the first frame
  EXPECT_NEAR(e.y, 10 + 250.0 / 60.0, 1e-3);
  const float y0 = e.y;
  const std::uint64_t f0 = engine.FrameCount();
  engine.RunSeconds(1.0);
  // 250 degrees per second of frame time, on top of where the first frame left it.
  const float y1 = o->transform.LocalEulerAngles().y;
  const double turned = 250.0 * double(engine.FrameCount() - f0) / 60.0;
  EXPECT_GE(turned, 250.0);
  EXPECT_NEAR(std::fmod(y1 - y0 + 720.0, 360.0), std::fmod(turned, 360.0), 0.05);

  // Hidden, it stays; shown again, it goes on from there.
  o->SetActive(false);
  engine.RunFrames(10);
  EXPECT_FLOAT_EQ(o->transform.LocalEulerAngles().y, y1);
  o->SetActive(true);
  engine.RunFrames(1);
  EXPECT_NEAR(o->transform.LocalEulerAngles().y, std::fmod(y1 + 250.0 / 60.0, 360.0), 1e-2);
}

}  // namespace
}  // namespace tvar::test
