// The GLES renderer on the headless context (llvmpipe without a GPU): read-back orientation,
// render textures shown by raw images, lazy texture uploads, UI batching, the background hook,
// plane and point visualisation, lighting and emission, and two golden images.
#include "host/render/Renderer.h"

#include <gtest/gtest.h>

#include "tests/host_render/GoldenImage.h"
#include "tests/host_render/RenderFixtures.h"

namespace tvar::host {
namespace {

using tvar::testing::PixelAt;
using tvar::testing::Px;
using tvar::testing::SharedHeadless;

Renderer& R() {
  return *SharedHeadless().renderer;
}

UiDrawItem Quad(PixelRect r, DrawColor c, const Texture* t = nullptr) {
  UiDrawItem it;
  it.rect = r;
  it.color = c;
  it.texture = t;
  return it;
}

bool Near(Px p, int r, int g, int b, int tol = 6) {
  return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

std::string Str(Px p) {
  return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
         std::to_string(p.a) + ")";
}

Material Unlit(Rgba c) {
  Material m;
  m.SetShader(kShaderUnlit);
  m.baseColorFactor = c;
  return m;
}

CameraView LookingForward(float z = -5, float fov = 40) {
  CameraView cam;
  cam.position = {0, 0, z};
  cam.fieldOfView = fov;
  return cam;
}

TEST(Renderer, ReadFrameGivesRowsTopToBottom) {
  TVAR_REQUIRE_GL();
  R().BeginFrame(64, 32, {0, 0, 0, 1});
  UiDrawItem items[] = {Quad({0, 16, 32, 16}, {1, 0, 0, 1})};  // the upper-left quarter
  R().DrawUi(items);
  R().EndFrame();
  Texture f = R().ReadFrame();
  ASSERT_EQ(f.width, 64);
  ASSERT_EQ(f.height, 32);
  EXPECT_TRUE(Near(PixelAt(f, 2, 2), 255, 0, 0)) << Str(PixelAt(f, 2, 2));
  EXPECT_TRUE(Near(PixelAt(f, 2, 29), 0, 0, 0)) << Str(PixelAt(f, 2, 29));
  EXPECT_TRUE(Near(PixelAt(f, 40, 2), 0, 0, 0)) << Str(PixelAt(f, 40, 2));
  EXPECT_EQ(PixelAt(f, 2, 2).a, 255);
  DrawColor px = R().ReadPixel(2, 30);  // origin lower-left
  EXPECT_NEAR(px.r, 1, 0.02);
}

// Four bands of colour, bottom to top, over a 64 x 40 frame: any slip of rows shows.
void DrawBands(Renderer& r) {
  r.BeginFrame(64, 40, {0, 0, 0, 1});
  std::vector<UiDrawItem> items;
  for (int band = 0; band < 4; ++band)
    items.push_back(Quad({0, band * 10.0f, 64, 10}, {band / 3.0f, 1 - band / 3.0f, 0.5f, 1}));
  r.DrawUi(items);
  r.EndFrame();
}

TEST(Renderer, ReadFrameIsUprightWithTheDriversRowOrderAndWithTheCpusTurn) {
  TVAR_REQUIRE_GL();
  RendererOptions cpuTurn;
  cpuTurn.driverRowOrder = false;
  RendererResult other = Renderer::Create(*SharedHeadless().context, cpuTurn);
  ASSERT_TRUE(other) << other.error;
  Renderer* renderers[] = {&R(), other.renderer.get()};
  std::vector<Texture> frames;
  for (Renderer* r : renderers) {
    SCOPED_TRACE(r == &R() ? "the driver's row order where offered" : "turned on the CPU");
    DrawBands(*r);
    Texture f = r->ReadFrame();
    ASSERT_EQ(f.height, 40);
    EXPECT_TRUE(Near(PixelAt(f, 5, 2), 255, 0, 128))
        << "the top band first: " << Str(PixelAt(f, 5, 2));
    EXPECT_TRUE(Near(PixelAt(f, 5, 37), 0, 255, 128)) << Str(PixelAt(f, 5, 37));
    frames.push_back(std::move(f));
  }
  EXPECT_TRUE(frames[0].pixels == frames[1].pixels);
}

TEST(Renderer, ReadFrameIntoATextureUsesABufferOfTheFramesSizeWhereItIs) {
  TVAR_REQUIRE_GL();
  DrawBands(R());
  const Texture expected = R().ReadFrame();
  const size_t bytes = size_t{64} * 40 * 4;
  struct Case {
    const char* name;
    size_t before;  // bytes in the texture's buffer before the read
    bool kept;      // whether the read lands in that same buffer
  } cases[] = {{"empty", 0, false},
               {"the frame's size", bytes, true},
               {"smaller", bytes / 2, false},
               {"larger", bytes * 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texture t;
    t.pixels.assign(c.before, 0xAB);
    const std::uint8_t* buffer = t.pixels.data();
    const std::uint64_t version = t.version;
    R().ReadFrame(t);
    EXPECT_EQ(t.width, 64);
    EXPECT_EQ(t.height, 40);
    ASSERT_EQ(t.pixels.size(), bytes);
    EXPECT_EQ(t.pixels.capacity(), bytes) << "a larger buffer is not kept larger";
    EXPECT_TRUE(t.pixels == expected.pixels) << "the same pixels, rows top to bottom";
    EXPECT_EQ(t.pixels.data() == buffer, c.kept);
    EXPECT_GT(t.version, version) << "an uploaded texture is uploaded again";
  }
}

TEST(Renderer, RenderTextureShownByARawImageIsUpright) {
  TVAR_REQUIRE_GL();
  auto target = std::make_shared<Texture>(64, 64);
  target->name = "preview";
  auto quad = tvar::testing::MakeQuad(4, 2);
  Material red = Unlit({1, 0, 0, 1}), blue = Unlit({0, 0, 1, 1});
  SceneContent scene;
  scene.meshes.push_back({quad, {&red}, Mat4::TRS({0, 1, 0}, {}, Vec3::One())});
  scene.meshes.push_back({quad, {&blue}, Mat4::TRS({0, -1, 0}, {}, Vec3::One())});
  CameraView cam = LookingForward(-3, 90);
  cam.target = target;
  cam.clearColor = {0, 1, 0, 1};

  R().BeginFrame(32, 64);
  R().DrawCamera(cam, scene);
  UiDrawItem items[] = {Quad({0, 0, 32, 64}, {1, 1, 1, 1}, target.get())};
  R().DrawUi(items);
  R().EndFrame();
  Texture f = R().ReadFrame();
  // At z = 0 the view spans y -3..3: red covers rows 11..32 of 64, blue 32..53.
  EXPECT_TRUE(Near(PixelAt(f, 16, 20), 255, 0, 0)) << Str(PixelAt(f, 16, 20));
  EXPECT_TRUE(Near(PixelAt(f, 16, 44), 0, 0, 255)) << Str(PixelAt(f, 16, 44));
  EXPECT_TRUE(Near(PixelAt(f, 16, 4), 0, 255, 0)) << Str(PixelAt(f, 16, 4));

  // The texture read back has the same rows top to bottom, and the cull mode survived the
  // flipped pass (the quads face the camera and were drawn).
  ASSERT_TRUE(R().ReadTarget(*target));
  EXPECT_TRUE(Near(PixelAt(*target, 32, 20), 255, 0, 0)) << Str(PixelAt(*target, 32, 20));
  EXPECT_TRUE(Near(PixelAt(*target, 32, 44), 0, 0, 255)) << Str(PixelAt(*target, 32, 44));
  EXPECT_EQ(target->gpuVersion, target->version);
}

TEST(Renderer, BackFacesAreCulledOnScreenAndInTextures) {
  TVAR_REQUIRE_GL();
  auto quad = tvar::testing::MakeQuad(4, 4);
  Material red = Unlit({1, 0, 0, 1});
  SceneContent scene;
  // Turned half a turn: the camera sees its back.
  scene.meshes.push_back({quad, {&red}, Mat4::TRS({}, Quat::Euler(0, 180, 0), Vec3::One())});
  auto target = std::make_shared<Texture>(16, 16);
  for (bool toTexture : {false, true}) {
    SCOPED_TRACE(toTexture ? "texture" : "screen");
    CameraView cam = LookingForward(-3, 90);
    if (toTexture) cam.target = target;
    R().BeginFrame(16, 16);
    R().DrawCamera(cam, scene);
    R().EndFrame();
    Texture img = R().ReadFrame();
    if (toTexture) {
      ASSERT_TRUE(R().ReadTarget(*target));
    }
    const Texture& seen = toTexture ? *target : img;
    EXPECT_TRUE(Near(PixelAt(seen, 8, 8), 0, 0, 0)) << Str(PixelAt(seen, 8, 8));
    red.doubleSided = true;  // drawn from both sides
    R().BeginFrame(16, 16);
    R().DrawCamera(cam, scene);
    R().EndFrame();
    img = R().ReadFrame();
    if (toTexture) {
      ASSERT_TRUE(R().ReadTarget(*target));
    }
    EXPECT_TRUE(Near(PixelAt(toTexture ? *target : img, 8, 8), 255, 0, 0));
    red.doubleSided = false;
  }
}

TEST(Renderer, TexturesUploadOnFirstUseAndWhenTheirVersionChanges) {
  TVAR_REQUIRE_GL();
  Texture t = tvar::testing::Solid(4, 4, 0, 255, 0);
  auto frame = [&](const Texture& tex) {
    R().BeginFrame(8, 8);
    UiDrawItem items[] = {Quad({0, 0, 8, 8}, {1, 1, 1, 1}, &tex)};
    R().DrawUi(items);
    R().EndFrame();
    return PixelAt(R().ReadFrame(), 4, 4);
  };
  EXPECT_TRUE(Near(frame(t), 0, 255, 0));
  EXPECT_EQ(R().Stats().textureUploads, 1);
  EXPECT_NE(t.uiAtlasId, 0u);  // small UI textures are packed into the UI atlas
  frame(t);
  EXPECT_EQ(R().Stats().textureUploads, 0);

  // Edited pixels without a new version are not seen; with one they are.
  for (size_t i = 0; i < t.pixels.size(); i += 4)
    t.pixels[i] = 255, t.pixels[i + 1] = 0;
  EXPECT_TRUE(Near(frame(t), 0, 255, 0));
  ++t.version;
  EXPECT_TRUE(Near(frame(t), 255, 0, 0));
  EXPECT_EQ(R().Stats().textureUploads, 1);

  // A copy carries the original's GPU fields; it still gets a texture of its own.
  Texture copy = t;
  for (size_t i = 0; i < copy.pixels.size(); i += 4)
    copy.pixels[i] = 0, copy.pixels[i + 2] = 255;
  EXPECT_TRUE(Near(frame(copy), 0, 0, 255));
  EXPECT_NE(copy.uiAtlasId, t.uiAtlasId);
  EXPECT_TRUE(Near(frame(t), 255, 0, 0));

  // A texture whose pixels do not match its size draws as white instead of reading past them.
  Texture broken(4, 4);
  broken.pixels.resize(8);
  EXPECT_TRUE(Near(frame(broken), 255, 255, 255));
}

TEST(Renderer, DrawCallsDoNotGrowWithItemsSharingTextures) {
  TVAR_REQUIRE_GL();
  Texture atlas = tvar::testing::Solid(64, 64, 200, 200, 255);
  std::vector<std::string> labels;
  for (int i = 0; i < 40; ++i)
    labels.push_back("Card " + std::to_string(i) + " 카드");
  auto calls = [&](int cards) {
    std::vector<UiDrawItem> items;
    for (int i = 0; i < cards; ++i) {
      float y = static_cast<float>(i % 20) * 50, x = static_cast<float>(i / 20) * 300;
      items.push_back(Quad({x, y, 280, 46}, {1, 1, 1, 1}, &atlas));
      UiDrawItem text;
      text.kind = UiDrawItem::Kind::Text;
      text.rect = {x + 50, y, 230, 46};
      text.text = labels[static_cast<size_t>(i)];
      text.fontSize = 20;
      text.color = {0, 0, 0, 1};
      items.push_back(text);
    }
    R().BeginFrame(600, 1000);
    R().DrawUi(items);
    R().EndFrame();
    return R().DrawCalls();
  };
  const int ten = calls(10);
  const int forty = calls(40);
  // One draw of the opaque cards (front to back, unblended), one of the text over them.
  EXPECT_EQ(ten, 2);
  EXPECT_EQ(forty, ten);
}

TEST(Renderer, BackgroundHookDrawsUnderTheSceneOfCamerasThatAskForIt) {
  TVAR_REQUIRE_GL();
  Texture feed = tvar::testing::Solid(8, 8, 0, 200, 0);
  int calls = 0;
  R().SetBackgroundHook([&](BackgroundPass& pass) {
    ++calls;
    EXPECT_EQ(pass.Width(), 40);
    EXPECT_EQ(pass.Height(), 40);
    pass.DrawFullscreen(feed);
    // A polygon far behind the scene's quad: the depth clear after the hook keeps the scene
    // in front of whatever the background drew.
    const Vec3 poly[] = {{-0.1f, -0.1f, 50}, {0.1f, -0.1f, 50}, {0.1f, 0.1f, 50}};
    pass.DrawPolygon(poly, {0, 0, 1, 1});
  });
  auto quad = tvar::testing::MakeQuad(1, 1);
  Material red = Unlit({1, 0, 0, 1});
  SceneContent scene;
  scene.meshes.push_back({quad, {&red}, Mat4::TRS({0, 0, 10}, {}, Vec3::One())});
  CameraView cam = LookingForward(-3, 30);
  cam.drawBackground = true;
  R().BeginFrame(40, 40);
  R().DrawCamera(cam, scene);
  R().EndFrame();
  Texture f = R().ReadFrame();
  R().SetBackgroundHook(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Near(PixelAt(f, 2, 2), 0, 200, 0)) << Str(PixelAt(f, 2, 2));
  EXPECT_TRUE(Near(PixelAt(f, 20, 20), 255, 0, 0)) << Str(PixelAt(f, 20, 20));

  cam.drawBackground = false;
  R().SetBackgroundHook([&](BackgroundPass&) { ++calls; });
  R().BeginFrame(40, 40);
  R().DrawCamera(cam, scene);
  R().EndFrame();
  R().SetBackgroundHook(nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(Renderer, PlanesHaveAFillAndAnOutlineAndPointsAreRound) {
  TVAR_REQUIRE_GL();
  SceneContent scene;
  PlaneVisual plane;
  plane.polygon = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};  // facing the camera
  plane.fill = {0, 0, 1, 1};
  plane.outline = {1, 1, 0, 1};
  plane.outlineWidth = 0.1f;
  scene.planes.push_back(plane);
  PointVisual pts;
  pts.points = {{1.6f, 1.6f, 0}};
  pts.color = {1, 0, 1, 1};
  pts.sizePixels = 20;
  scene.points.push_back(pts);
  CameraView cam = LookingForward(-2, 90);  // 2 units each way at z = 0: 25 px a unit
  R().BeginFrame(100, 100);
  R().DrawCamera(cam, scene);
  R().EndFrame();
  Texture f = R().ReadFrame();
  EXPECT_TRUE(Near(PixelAt(f, 50, 50), 0, 0, 255)) << Str(PixelAt(f, 50, 50));
  EXPECT_TRUE(Near(PixelAt(f, 26, 50), 255, 255, 0)) << Str(PixelAt(f, 26, 50));  // left edge
  EXPECT_TRUE(Near(PixelAt(f, 15, 50), 0, 0, 0));                                 // outside
  // The point at (1.6, 1.6): pixel (90, 10); its sprite's corner stays empty.
  EXPECT_TRUE(Near(PixelAt(f, 90, 10), 255, 0, 255)) << Str(PixelAt(f, 90, 10));
  EXPECT_TRUE(Near(PixelAt(f, 81, 1), 0, 0, 0)) << Str(PixelAt(f, 81, 1));
}

TEST(Renderer, LitFacesFollowTheLightAndEmissionNeedsItsKeyword) {
  TVAR_REQUIRE_GL();
  auto box = tvar::testing::MakeBox({2, 2, 2});
  Material grey;
  grey.baseColorFactor = {0.6f, 0.6f, 0.6f, 1};
  grey.metallic = 0;
  grey.roughness = 0.9f;
  SceneContent scene;
  scene.lighting.toLight = {-1, 0, 0};  // from the left
  scene.meshes.push_back({box, {&grey}, Mat4::TRS({}, Quat::Euler(0, 45, 0), Vec3::One())});
  CameraView cam = LookingForward(-6, 40);
  auto draw = [&] {
    R().BeginFrame(80, 80);
    R().DrawCamera(cam, scene);
    R().EndFrame();
    return R().ReadFrame();
  };
  Texture f = draw();
  Px left = PixelAt(f, 30, 40), right = PixelAt(f, 50, 40);
  EXPECT_GT(left.r, right.r + 40) << Str(left) << " vs " << Str(right);

  grey.emissiveFactor = {0, 0.5f, 0};
  Px before = PixelAt(draw(), 50, 40);
  EXPECT_TRUE(Near(before, right.r, right.g, right.b, 2)) << "no keyword, no emission";
  grey.EnableKeyword(kKeywordEmission);
  Px after = PixelAt(draw(), 50, 40);
  EXPECT_GT(after.g, before.g + 100) << Str(after);
  EXPECT_TRUE(Near({after.r, 0, after.b, 0}, before.r, 0, before.b, 2));
}

TEST(Renderer, RenderTexturesAreReleasedWhenTheirTextureGoes) {
  TVAR_REQUIRE_GL();
  // Uploads of earlier tests that were not drawn for a while are released first.
  for (int i = 0; i < 720; ++i) {
    R().BeginFrame(8, 8);
    R().EndFrame();
  }
  const size_t before = R().LiveTextureCount();
  {
    auto target = std::make_shared<Texture>(16, 16);
    CameraView cam = LookingForward();
    cam.target = target;
    R().BeginFrame(8, 8);
    R().DrawCamera(cam, {});
    R().EndFrame();
    EXPECT_EQ(R().LiveTextureCount(), before + 1);
  }
  for (int i = 0; i < 130; ++i) {
    R().BeginFrame(8, 8);
    R().EndFrame();
  }
  EXPECT_EQ(R().LiveTextureCount(), before);
}

// --- golden images ---

// A lit box and a self-lit picture quad rendered by a preview camera into a texture, which a
// raw image shows over a panel.
TEST(RendererGolden, PreviewSceneInARenderTexture) {
  TVAR_REQUIRE_GL();
  const std::uint8_t c1[4] = {240, 240, 240, 255}, c2[4] = {30, 90, 200, 255};
  auto picture = std::make_shared<Texture>(tvar::testing::Checker(64, 32, 8, c1, c2));
  auto box = tvar::testing::MakeBox({1.2f, 1.2f, 1.2f});
  auto quad = tvar::testing::MakeQuad(2.4f, 1.2f);
  Material body;
  body.baseColorFactor = {0.85f, 0.35f, 0.2f, 1};
  body.metallic = 0;
  body.roughness = 0.35f;
  Material screen;
  screen.baseColorTexture = picture;
  screen.emissiveTexture = picture;
  screen.emissiveFactor = {0.6f, 0.6f, 0.6f};
  screen.UseSelfLitSpecular(0.5f);
  SceneContent scene;
  scene.meshes.push_back(
      {box, {&body}, Mat4::TRS({-0.9f, -0.5f, 0.5f}, Quat::Euler(20, 35, 0), Vec3::One())});
  scene.meshes.push_back(
      {quad, {&screen}, Mat4::TRS({0.6f, 0.7f, 0}, Quat::Euler(0, -20, 0), Vec3::One())});
  auto target = std::make_shared<Texture>(320, 320);
  CameraView cam = LookingForward(-6, 40);
  cam.target = target;
  cam.clearColor = {0.12f, 0.13f, 0.16f, 1};

  R().BeginFrame(360, 480, {0.93f, 0.93f, 0.95f, 1});
  R().DrawCamera(cam, scene);
  UiDrawItem items[] = {Quad({10, 70, 340, 340}, {0.3f, 0.3f, 0.35f, 1}),
                        Quad({20, 80, 320, 320}, {1, 1, 1, 1}, target.get())};
  R().DrawUi(items);
  R().EndFrame();
  EXPECT_TRUE(tvar::testing::MatchesGolden(R().ReadFrame(), "preview_render_texture"));
}

// A nine-slice panel, a button, English and Korean text with a bold run, and image fills.
TEST(RendererGolden, UiComposition) {
  TVAR_REQUIRE_GL();
  const std::uint8_t fill[4] = {255, 255, 255, 255}, edge[4] = {40, 60, 110, 255};
  Texture panel = tvar::testing::RoundedPanel(48, 16, 3, fill, edge);
  Texture white = tvar::testing::Solid(4, 4, 255, 255, 255);
  auto sliced = [&](PixelRect r, DrawColor c) {
    UiDrawItem it = Quad(r, c, &panel);
    it.sliced = true;
    it.borderPixels = {20, 20, 20, 20};
    it.borderUv = {20.0f / 48, 20.0f / 48, 20.0f / 48, 20.0f / 48};
    return it;
  };
  auto text = [](PixelRect r, const char* s, float size, DrawColor c, HAlign h, VAlign v) {
    UiDrawItem it;
    it.kind = UiDrawItem::Kind::Text;
    it.rect = r;
    it.text = s;
    it.fontSize = size;
    it.color = c;
    it.hAlign = h;
    it.vAlign = v;
    return it;
  };
  std::vector<UiDrawItem> items;
  items.push_back(Quad({0, 0, 360, 480}, {0.85f, 0.88f, 0.92f, 1}));
  items.push_back(sliced({20, 40, 320, 400}, {1, 1, 1, 1}));
  items.push_back(text({40, 360, 280, 60}, "Choose your <b>TV</b>", 30, {0.1f, 0.1f, 0.15f, 1},
                       HAlign::Center, VAlign::Middle));
  items.push_back(text({40, 290, 280, 70}, "나에게 맞는 TV를\n<b>선택하세요</b>", 24,
                       {0.15f, 0.2f, 0.35f, 1}, HAlign::Center, VAlign::Middle));
  items.push_back(text({40, 200, 280, 80},
                       "Placement needs a floor or a wall in view of the camera.", 18,
                       {0.3f, 0.3f, 0.3f, 1}, HAlign::Left, VAlign::Top));
  // Progress bars: horizontal fill 60 %, vertical fill 30 %, radial fill 70 %.
  items.push_back(Quad({40, 170, 200, 16}, {0.85f, 0.85f, 0.88f, 1}, &white));
  UiDrawItem bar = Quad({40, 170, 200, 16}, {0.2f, 0.6f, 0.3f, 1}, &white);
  bar.fill = ImageFill::Horizontal;
  bar.fillAmount = 0.6f;
  items.push_back(bar);
  UiDrawItem vbar = Quad({260, 130, 20, 60}, {0.8f, 0.4f, 0.1f, 1}, &white);
  vbar.fill = ImageFill::Vertical;
  vbar.fillAmount = 0.3f;
  items.push_back(vbar);
  UiDrawItem dial = Quad({290, 130, 40, 40}, {0.2f, 0.3f, 0.8f, 1}, &white);
  dial.fill = ImageFill::Radial360;
  dial.fillAmount = 0.7f;
  items.push_back(dial);
  // A button: sliced sprite tinted, with a centred bold caption.
  items.push_back(sliced({60, 60, 240, 64}, {0.2f, 0.45f, 0.9f, 1}));
  items.push_back(text({60, 60, 240, 64}, "<b>AR 배치</b> Start", 26, {1, 1, 1, 1}, HAlign::Center,
                       VAlign::Middle));
  R().BeginFrame(360, 480);
  R().DrawUi(items);
  R().EndFrame();
  EXPECT_TRUE(tvar::testing::MatchesGolden(R().ReadFrame(), "ui_composition"));
}

}  // namespace
}  // namespace tvar::host

namespace tvar::host {
namespace {

// Textures the UI atlas cannot hold draw alone, between the atlas's draws, in painter's order;
// an opaque background over the frame is drawn first without blending, in its own draw.
TEST(Renderer, UiDrawsFromTheAtlasAloneAndUnblendedInPaintersOrder) {
  TVAR_REQUIRE_GL();
  Texture big = tvar::testing::Solid(1100, 40, 0, 0, 255);  // wider than an atlas layer
  Texture small = tvar::testing::Solid(8, 8, 0, 255, 0);
  UiDrawItem items[] = {
      Quad({0, 0, 64, 64}, {1, 0, 0, 1}, nullptr),      // background, opaque
      Quad({0, 0, 32, 64}, {1, 1, 1, 1}, &big),         // alone
      Quad({16, 0, 32, 32}, {1, 1, 1, 1}, &small),      // atlas, over the big one
      Quad({0, 48, 64, 16}, {1, 1, 1, 0.5f}, nullptr),  // atlas, blended over red
  };
  R().BeginFrame(64, 64);
  R().DrawUi(items);
  R().EndFrame();
  EXPECT_EQ(R().Stats().uiBatches, 3);
  Texture f = R().ReadFrame();  // rows top to bottom
  EXPECT_TRUE(Near(PixelAt(f, 8, 40), 0, 0, 255)) << Str(PixelAt(f, 8, 40));
  EXPECT_TRUE(Near(PixelAt(f, 24, 40), 0, 255, 0)) << Str(PixelAt(f, 24, 40));
  EXPECT_TRUE(Near(PixelAt(f, 48, 40), 255, 0, 0)) << Str(PixelAt(f, 48, 40));
  EXPECT_TRUE(Near(PixelAt(f, 48, 8), 255, 128, 128)) << Str(PixelAt(f, 48, 8));
}

// A rounded panel's nine-slice over a dimmed screen: its opaque centre and edges hide what is
// under them, its translucent corners still show it.
TEST(Renderer, ARoundedPanelHidesWhatIsUnderItsOpaquePartsOnly) {
  TVAR_REQUIRE_GL();
  const std::uint8_t fill[4] = {255, 255, 255, 255}, edge[4] = {255, 255, 255, 255};
  Texture panel = tvar::testing::RoundedPanel(48, 16, 0, fill, edge);
  UiDrawItem sliced = Quad({8, 8, 48, 48}, {0, 0, 1, 1}, &panel);  // a blue panel
  sliced.sliced = true;
  sliced.borderPixels = {16, 16, 16, 16};
  sliced.borderUv = {16.0f / 48, 16.0f / 48, 16.0f / 48, 16.0f / 48};
  const UiDrawItem items[] = {
      Quad({0, 0, 64, 64}, {1, 0, 0, 1}),     // red
      Quad({0, 0, 64, 64}, {0, 0, 0, 0.5f}),  // dimmed
      sliced,
  };
  R().BeginFrame(64, 64);
  R().DrawUi(items);
  R().EndFrame();
  const Texture f = R().ReadFrame();
  EXPECT_TRUE(Near(PixelAt(f, 32, 32), 0, 0, 255)) << Str(PixelAt(f, 32, 32));  // centre
  EXPECT_TRUE(Near(PixelAt(f, 32, 10), 0, 0, 255)) << Str(PixelAt(f, 32, 10));  // top edge
  EXPECT_TRUE(Near(PixelAt(f, 9, 9), 128, 0, 0)) << Str(PixelAt(f, 9, 9));      // corner
  EXPECT_TRUE(Near(PixelAt(f, 4, 32), 128, 0, 0)) << Str(PixelAt(f, 4, 32));    // outside
}

// Opaque items are drawn first, front to back, and the rest over them: what shows is still
// painter's order, whatever the mix of opaque and blended items (colour, an opaque texture, a
// texture with translucent texels) and whether a camera drew the scene's depth first.
TEST(Renderer, UiKeepsPaintersOrderAcrossOpaqueAndBlendedItems) {
  TVAR_REQUIRE_GL();
  Texture green = tvar::testing::Solid(8, 8, 0, 255, 0);
  Texture halfBlue = tvar::testing::Solid(8, 8, 0, 0, 255, 128);
  const std::vector<UiDrawItem> items = {
      Quad({0, 0, 64, 64}, {1, 0, 0, 1}),              // red, opaque, the whole frame
      Quad({0, 0, 32, 64}, {1, 1, 1, 0.5f}),           // white at half, left half
      Quad({16, 16, 32, 32}, {1, 1, 1, 1}, &green),    // green texture, opaque, the middle
      Quad({24, 0, 16, 64}, {1, 1, 1, 1}, &halfBlue),  // blue texels at half, a column
      Quad({40, 40, 24, 24}, {0, 0, 0, 1}),            // black, opaque, top right
      Quad({0, 56, 64, 8}, {1, 1, 1, 0.5f}),           // white at half, the top rows
  };
  struct Probe {
    int x, y;  // y from the top, as ReadFrame's rows
    int r, g, b;
  } probes[] = {
      {8, 32, 255, 128, 128},  // red, white over it
      {20, 32, 0, 255, 0},     // the green hides the white and the red
      {28, 32, 0, 128, 128},   // blue at half over the green
      {28, 60, 128, 64, 192},  // red, white, blue at half (bottom rows: no top white)
      {56, 32, 255, 0, 0},     // red alone
      {56, 16, 0, 0, 0},       // the black hides the red
      {56, 4, 128, 128, 128},  // white at half over the black
      {4, 4, 255, 191, 191},   // red, white, white
  };
  auto target = std::make_shared<Texture>(16, 16);
  auto quad = tvar::testing::MakeQuad(40, 40);
  Material gray = Unlit({0.5f, 0.5f, 0.5f, 1});
  SceneContent scene;
  scene.meshes.push_back({quad, {&gray}, Mat4::TRS({}, Quat::Euler(0, 0, 0), Vec3::One())});
  for (int pass = 0; pass < 3; ++pass) {
    const char* names[] = {"interface alone", "over a camera's scene", "over a render texture"};
    SCOPED_TRACE(names[pass]);
    R().BeginFrame(64, 64);
    CameraView cam = LookingForward(-0.1f, 90);  // the quad fills the view, near the camera
    if (pass == 2) cam.target = target;
    if (pass > 0) R().DrawCamera(cam, scene);
    R().DrawUi(items);
    R().EndFrame();
    const Texture f = R().ReadFrame();
    for (const Probe& p : probes)
      EXPECT_TRUE(Near(PixelAt(f, p.x, p.y), p.r, p.g, p.b))
          << p.x << "," << p.y << ": " << Str(PixelAt(f, p.x, p.y));
  }
  // Two interface passes in one frame: the second is drawn over the first.
  R().BeginFrame(64, 64);
  R().DrawUi(items);
  const UiDrawItem cover[] = {Quad({0, 0, 64, 64}, {0, 0, 1, 1})};
  R().DrawUi(cover);
  R().EndFrame();
  EXPECT_TRUE(Near(PixelAt(R().ReadFrame(), 20, 32), 0, 0, 255));
}
}  // namespace
}  // namespace tvar::host
