// The engine's scene through the renderer: the toolkit's draw list turned into draw items,
// mesh renderers and cameras, a preview camera's render texture shown by a raw image, and a
// golden image of a small preview screen built from engine objects.
#include "host/render/EngineFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "engine/scene3d/Camera.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UiSystem.h"
#include "host/render/UiDimFold.h"
#include "host/render/UiOcclusion.h"
#include "tests/host_render/GoldenImage.h"
#include "tests/host_render/RenderFixtures.h"
#include "tests/host_render/RenderHarness.h"

namespace tvar::host {
namespace {

using tvar::testing::PixelAt;

class EngineFrameTest : public ::testing::Test {
 protected:
  EngineFrameTest() {
    ui::UiSystem::Install(engine);
    canvasObj = engine.CreateObject("Canvas");
    canvas = canvasObj->AddComponent<ui::Canvas>();
    canvas->referenceResolution = {360, 480};
    canvas->SetScreenSize({360, 480});
    canvas->UpdateRect();
  }

  // An element at a position from the canvas's lower-left corner, canvas units.
  SceneObject* Element(const std::string& name, SceneObject* parent, Vec2 pos, Vec2 size) {
    SceneObject* o = engine.CreateObject(name, parent ? parent : canvasObj);
    auto* r = o->AddComponent<ui::UIRect>();
    r->SetAnchors({0, 0}, {0, 0});
    r->SetPivot({0, 0});
    r->SetAnchoredPosition(pos);
    r->SetSizeDelta(size);
    return o;
  }

  // The UI's draw items, every one drawn as listed (no pass leaves any out or folds any), and
  // the 360 x 480 frame they make.
  Texture DrawnAsListed(tvar::testing::HeadlessGl& gl, std::vector<UiDrawItem>& items) {
    std::vector<ui::DrawItem> list;
    EngineFrame::CollectUi(engine, list, items);
    gl.renderer->BeginFrame(360, 480);
    gl.renderer->DrawUi(items);
    gl.renderer->EndFrame();
    return gl.renderer->ReadFrame();
  }

  Engine engine;
  SceneObject* canvasObj = nullptr;
  ui::Canvas* canvas = nullptr;
};

TEST_F(EngineFrameTest, DrawListBecomesDrawItemsInScreenPixels) {
  canvas->referenceResolution = {1080, 2340};
  canvas->SetScreenSize({540, 1170});  // half a pixel per canvas unit
  auto tex = std::make_shared<Texture>(40, 20);
  auto* img = Element("Panel", nullptr, {100, 200}, {400, 300})->AddComponent<ui::Image>();
  img->sprite = {tex, {10, 4, 10, 6}};
  img->type = ui::ImageType::Sliced;
  img->color = {1, 0, 0, 0.5f};
  auto* raw = Element("Picture", nullptr, {0, 0}, {100, 100})->AddComponent<ui::RawImage>();
  raw->texture = tex;
  raw->uvRect = {0, 0.25f, 0.5f, 0.5f};
  auto* text = Element("Label", nullptr, {0, 0}, {200, 100})->AddComponent<ui::Text>();
  text->SetText("<b>A</b>b");
  text->fontSize = 40;
  text->alignment = ui::TextAlign::LowerRight;
  text->horizontalOverflow = ui::HorizontalWrapMode::Overflow;
  auto* bar = Element("Bar", nullptr, {0, 0}, {100, 10})->AddComponent<ui::Image>();
  bar->type = ui::ImageType::Filled;
  bar->fillMethod = ui::FillMethod::Radial360;
  bar->fillAmount = 0.3f;
  bar->fillOrigin = 2;

  std::vector<ui::DrawItem> list;
  std::vector<UiDrawItem> items;
  EngineFrame::CollectUi(engine, list, items);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].rect, (PixelRect{50, 100, 200, 150}));
  EXPECT_EQ(items[0].texture, tex.get());
  EXPECT_TRUE(items[0].sliced);
  EXPECT_FLOAT_EQ(items[0].borderPixels.left, 5);
  EXPECT_FLOAT_EQ(items[0].borderPixels.top, 3);
  EXPECT_FLOAT_EQ(items[0].borderUv.left, 10.0f / 40);
  EXPECT_FLOAT_EQ(items[0].borderUv.bottom, 4.0f / 20);
  EXPECT_EQ(items[0].color, (DrawColor{1, 0, 0, 0.5f}));
  EXPECT_FLOAT_EQ(items[1].u0, 0);
  EXPECT_FLOAT_EQ(items[1].u1, 0.5f);
  EXPECT_FLOAT_EQ(items[1].v0, 0.25f);  // counted from the top
  EXPECT_FLOAT_EQ(items[1].v1, 0.75f);
  EXPECT_EQ(items[2].kind, UiDrawItem::Kind::Text);
  EXPECT_EQ(items[2].text, "<b>A</b>b");
  EXPECT_FLOAT_EQ(items[2].fontSize, 20);
  EXPECT_EQ(items[2].hAlign, HAlign::Right);
  EXPECT_EQ(items[2].vAlign, VAlign::Bottom);
  EXPECT_FALSE(items[2].wrap);
  EXPECT_TRUE(items[2].truncate);
  EXPECT_EQ(items[3].fill, ImageFill::Radial360);
  EXPECT_FLOAT_EQ(items[3].fillAmount, 0.3f);
  EXPECT_EQ(items[3].fillOrigin, 2);
}

TEST_F(EngineFrameTest, MeshRenderersOfShownObjectsWithTheirWorldPose) {
  auto box = tvar::testing::MakeBox({1, 1, 1});
  auto mat = std::make_shared<Material>();
  SceneObject* parent = engine.CreateObject("Model");
  parent->transform.localPosition = {1, 0, 0};
  SceneObject* child = engine.CreateObject("Body", parent);
  child->transform.localPosition = {0, 2, 0};
  auto* mr = child->AddComponent<MeshRenderer>();
  mr->mesh = box;
  mr->SetSharedMaterials({mat});
  SceneObject* hidden = engine.CreateObject("Hidden");
  hidden->AddComponent<MeshRenderer>()->mesh = box;
  hidden->SetActive(false);
  std::vector<MeshDraw> draws;
  EngineFrame::CollectMeshes(engine, draws);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].mesh, box);
  ASSERT_EQ(draws[0].materials.size(), 1u);
  EXPECT_EQ(draws[0].materials[0], mat.get());
  EXPECT_FLOAT_EQ(draws[0].model.At(0, 3), 1);
  EXPECT_FLOAT_EQ(draws[0].model.At(1, 3), 2);
}

// A preview screen from engine objects: a panel, a raw image that shows the preview camera's
// render texture (a lit box and a self-lit picture), a caption in English and Korean, a fill.
TEST_F(EngineFrameTest, PreviewScreenGolden) {
  TVAR_REQUIRE_GL();
  const std::uint8_t fill[4] = {250, 250, 252, 255}, edge[4] = {60, 70, 90, 255};
  auto panelTex = std::make_shared<Texture>(tvar::testing::RoundedPanel(48, 14, 2, fill, edge));
  const std::uint8_t c1[4] = {250, 220, 120, 255}, c2[4] = {200, 60, 90, 255};
  auto picture = std::make_shared<Texture>(tvar::testing::Checker(48, 27, 6, c1, c2));

  // The model under a pitch pivot, the preview camera 6 units in front of it.
  SceneObject* pivot = engine.CreateObject("RotX");
  SceneObject* model = engine.CreateObject("Model", pivot);
  model->transform.SetLocalEulerAngles({15, 30, 0});
  SceneObject* body = engine.CreateObject("Body", model);
  auto* bodyRenderer = body->AddComponent<MeshRenderer>();
  bodyRenderer->mesh = tvar::testing::MakeBox({2.4f, 1.5f, 0.3f});
  auto bodyMat = std::make_shared<Material>();
  bodyMat->baseColorFactor = {0.15f, 0.16f, 0.18f, 1};
  bodyMat->metallic = 0.2f;
  bodyMat->roughness = 0.3f;
  bodyRenderer->SetSharedMaterials({bodyMat});
  SceneObject* image = engine.CreateObject("Image", model);
  image->transform.localPosition = {0, 0, -0.16f};
  auto* imageRenderer = image->AddComponent<MeshRenderer>();
  imageRenderer->mesh = tvar::testing::MakeQuad(2.2f, 1.3f);
  auto imageMat = std::make_shared<Material>();
  imageMat->baseColorTexture = picture;
  imageMat->emissiveTexture = picture;
  imageMat->emissiveFactor = {0.7f, 0.7f, 0.7f};
  imageRenderer->SetSharedMaterials({imageMat});
  imageRenderer->GetMaterial()->UseSelfLitSpecular(0.5f);

  SceneObject* camObj = engine.CreateObject("PreviewCamera");
  camObj->transform.localPosition = {0, 0, -6};
  auto* cam = camObj->AddComponent<Camera>();
  cam->fieldOfView = 35;
  cam->renderToTexture = true;
  cam->targetWidth = 300;
  cam->targetHeight = 240;
  auto target = std::make_shared<Texture>();
  cam->targetTexture = target;

  auto* panel = Element("Panel", nullptr, {20, 20}, {320, 440})->AddComponent<ui::Image>();
  panel->sprite = {panelTex, {18, 18, 18, 18}};
  panel->type = ui::ImageType::Sliced;
  auto* view = Element("RenderView", nullptr, {30, 200}, {300, 240})->AddComponent<ui::RawImage>();
  view->texture = target;
  auto* title = Element("Title", nullptr, {30, 130}, {300, 60})->AddComponent<ui::Text>();
  title->SetText("<b>VT7</b> 미리보기");
  title->fontSize = 28;
  title->color = {0.1f, 0.12f, 0.2f, 1};
  auto* track = Element("Track", nullptr, {50, 80}, {260, 14})->AddComponent<ui::Image>();
  track->color = {0.85f, 0.86f, 0.9f, 1};
  auto* progress = Element("Progress", nullptr, {50, 80}, {260, 14})->AddComponent<ui::Image>();
  progress->type = ui::ImageType::Filled;
  progress->fillAmount = 0.45f;
  progress->color = {0.2f, 0.5f, 0.95f, 1};

  engine.RunFrames(1);
  Texture frame = tvar::testing::RenderEngineHeadless(engine, 360, 480);
  ASSERT_EQ(frame.width, 360);
  // The renderer sized the camera's texture in place, so the raw image shows the picture.
  EXPECT_EQ(cam->targetTexture, target);
  EXPECT_EQ(target->width, 300);
  EXPECT_EQ(target->height, 240);
  // The render texture is cleared transparent: the panel shows through at its corner.
  auto corner = PixelAt(frame, 35, 480 - 440 + 5);
  EXPECT_GT(corner.r, 240) << corner.r;
  // The picture is self-lit: the middle of the view is one of the checker's colours, bright.
  auto mid = PixelAt(frame, 180, 480 - 320);
  EXPECT_GT(mid.r, 190) << mid.r << "," << mid.g << "," << mid.b;
  EXPECT_TRUE(tvar::testing::MatchesGolden(frame, "engine_preview_screen"));
}

// A screen-filling opaque overlay (a download's progress over a screen and its help panel):
// the layers under it are not drawn (a textured one as a one-pixel stand-in), and the frame is
// the same, pixel for pixel, as the one drawn with every item.
TEST_F(EngineFrameTest, LayersUnderAnOpaqueOverlayAreLeftOutWithTheSamePicture) {
  TVAR_REQUIRE_GL();
  tvar::testing::HeadlessGl& gl = tvar::testing::SharedHeadless();
  const std::uint8_t c1[4] = {250, 220, 120, 255}, c2[4] = {200, 60, 90, 255};
  auto picture = std::make_shared<Texture>(tvar::testing::Checker(48, 27, 6, c1, c2));
  auto* back = Element("Back", nullptr, {0, 0}, {360, 430})->AddComponent<ui::Image>();
  back->color = {0.9f, 0.9f, 0.95f, 1};
  Element("Picture", nullptr, {30, 200}, {300, 240})->AddComponent<ui::RawImage>()->texture =
      picture;
  auto* dim = Element("Dim", nullptr, {0, 0}, {360, 430})->AddComponent<ui::Image>();
  dim->color = {0, 0, 0, 0.6f};
  auto* card = Element("Card", nullptr, {40, 170}, {120, 60})->AddComponent<ui::Image>();
  card->sprite = {picture, {0, 0, 0, 0}};
  auto* under = Element("Label", nullptr, {40, 100}, {280, 60})->AddComponent<ui::Text>();
  under->SetText("Under");
  // The overlay covers the background and the dim; the picture reaches past its top edge.
  SceneObject* overlay = Element("Overlay", nullptr, {0, 0}, {360, 430});
  overlay->AddComponent<ui::Image>()->color = {0.97f, 0.97f, 0.98f, 1};
  auto* bar = Element("Bar", overlay, {50, 80}, {260, 14})->AddComponent<ui::Image>();
  bar->type = ui::ImageType::Filled;
  bar->fillAmount = 0.45f;
  bar->color = {0.2f, 0.5f, 0.95f, 1};
  auto* percent = Element("Percent", overlay, {50, 120}, {260, 60})->AddComponent<ui::Text>();
  percent->SetText("45%");
  percent->color = {0.2f, 0.5f, 0.95f, 1};
  engine.RunFrames(1);

  std::vector<UiDrawItem> all;
  const Texture everything = DrawnAsListed(gl, all);

  std::vector<UiDrawItem> kept = all;
  EXPECT_EQ(DropCoveredImages(kept), 3u)
      << "the background and the dim go, the card shrinks to its stand-in; the picture, which "
         "reaches past the overlay, and the text stay";
  EngineFrame frame(*gl.renderer);
  frame.Draw(engine, 360, 480);
  const Texture drawn = gl.renderer->ReadFrame();
  ASSERT_EQ(drawn.pixels.size(), everything.pixels.size());
  EXPECT_TRUE(drawn.pixels == everything.pixels);
  EXPECT_GT(PixelAt(drawn, 180, 45).r, 190) << "the picture shows above the overlay";
}

// A modal dialog's dim over the screen is folded into the items under it: the frame matches
// the one that blends the dim over them, within rounding, for an opaque background, a
// translucent sprite, text, an item across the dim's edge (the dim stops short of the frame's
// top, where the clear colour shows) and a second dim over the first.
TEST_F(EngineFrameTest, ADimFoldedIntoTheItemsUnderItLooksAsTheBlendedDim) {
  TVAR_REQUIRE_GL();
  tvar::testing::HeadlessGl& gl = tvar::testing::SharedHeadless();
  const std::uint8_t c1[4] = {250, 220, 120, 160}, c2[4] = {40, 90, 200, 255};
  auto picture = std::make_shared<Texture>(tvar::testing::Checker(48, 27, 6, c1, c2));
  Element("Back", nullptr, {0, 0}, {360, 430})->AddComponent<ui::Image>()->color = {0.96f, 0.9f,
                                                                                    0.8f, 1};
  auto* sprite = Element("Sprite", nullptr, {30, 200}, {300, 160})->AddComponent<ui::Image>();
  sprite->sprite = {picture, {0, 0, 0, 0}};
  sprite->color = {1, 1, 1, 0.7f};
  auto* label = Element("Label", nullptr, {40, 100}, {280, 60})->AddComponent<ui::Text>();
  label->SetText("Under the dim");
  label->color = {0.1f, 0.2f, 0.6f, 1};
  auto* edge = Element("Edge", nullptr, {200, 400}, {100, 60})->AddComponent<ui::Image>();
  edge->color = {0.9f, 0.1f, 0.1f, 1};
  Element("Dim", nullptr, {0, 0}, {360, 430})->AddComponent<ui::Image>()->color = {0.04f, 0.05f,
                                                                                   0.09f, 0.62f};
  auto* card = Element("Card", nullptr, {60, 150}, {240, 120})->AddComponent<ui::Image>();
  card->color = {1, 1, 1, 1};
  Element("Shade", nullptr, {0, 0}, {360, 430})->AddComponent<ui::Image>()->color = {0.5f, 0.2f, 0,
                                                                                     0.3f};
  auto* above = Element("Above", nullptr, {80, 180}, {200, 60})->AddComponent<ui::Text>();
  above->SetText("Above");
  above->color = {0, 0, 0, 1};
  engine.RunFrames(1);

  std::vector<UiDrawItem> blended;
  const Texture want = DrawnAsListed(gl, blended);

  std::vector<UiDrawItem> folded = blended;
  DropCoveredImages(folded);
  ASSERT_EQ(FoldScreenDims(folded, {0, 0, 360, 480}), 2u);
  EngineFrame frame(*gl.renderer);
  frame.Draw(engine, 360, 480);
  const Texture got = gl.renderer->ReadFrame();
  ASSERT_EQ(got.pixels.size(), want.pixels.size());
  int worst = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i)
    worst = std::max(worst, std::abs(int(got.pixels[i]) - int(want.pixels[i])));
  EXPECT_LE(worst, 2) << "the folded frame differs from the blended one by rounding only";
  // Where it shows: the dims darken the background and the edge item inside them, not above.
  EXPECT_LT(PixelAt(got, 250, 480 - 410).r, 150) << "the edge item under the dims";
  EXPECT_GT(PixelAt(got, 250, 480 - 440).r, 200) << "the edge item above the dims";
  EXPECT_LT(PixelAt(got, 10, 480 - 10).g, 120) << "the background under the dims";
}

// With SetSkipUnchanged (the window): a frame that would draw what the last one drew is
// skipped, and the renderer's frame still holds that picture; any change draws again.
TEST_F(EngineFrameTest, AFrameLikeTheLastIsSkippedAndAnyChangeDrawsAgain) {
  TVAR_REQUIRE_GL();
  tvar::testing::HeadlessGl& gl = tvar::testing::SharedHeadless();
  auto tex = std::make_shared<Texture>(4, 4);
  for (size_t i = 0; i < tex->pixels.size(); ++i)
    tex->pixels[i] = 255;
  auto* img = Element("Panel", nullptr, {20, 20}, {200, 100})->AddComponent<ui::Image>();
  img->sprite = {tex, {0, 0, 0, 0}};
  img->color = {0.9f, 0.2f, 0.2f, 1};
  auto* text = Element("Label", nullptr, {20, 300}, {300, 80})->AddComponent<ui::Text>();
  text->SetText("Rest");
  text->color = {0, 0, 0, 1};
  engine.RunFrames(1);

  EngineFrame frame(*gl.renderer);
  frame.SetSkipUnchanged(true);
  frame.Draw(engine, 360, 480);
  ASSERT_TRUE(frame.DrewLast());
  const Texture drawn = gl.renderer->ReadFrame();
  frame.Draw(engine, 360, 480);
  EXPECT_FALSE(frame.DrewLast());
  EXPECT_EQ(gl.renderer->ReadFrame().pixels, drawn.pixels) << "the skipped frame is the last";

  struct Change {
    const char* what;
    std::function<void()> apply;
    int width = 360;
  } changes[] = {
      {"a text's letters", [&] { text->SetText("Rust"); }},
      {"a colour",
       [&] {
         img->color = {0.2f, 0.9f, 0.2f, 1};
       }},
      {"a position",
       [&] {
         img->Owner()->GetComponent<ui::UIRect>()->SetAnchoredPosition({30, 20});
       }},
      {"a texture's pixels (its version)",
       [&] {
         tex->pixels[0] = 0;
         ++tex->version;
       }},
      {"the frame's size", [] {}, 300},
      {"an element hidden", [&] { text->Owner()->SetActive(false); }},
      {"invalidated (the window exposed)", [&] { frame.Invalidate(); }},
  };
  for (Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    engine.RunFrames(1);
    frame.Draw(engine, c.width, 480);
    EXPECT_TRUE(frame.DrewLast());
    frame.Draw(engine, c.width, 480);
    EXPECT_FALSE(frame.DrewLast()) << "and then it rests again";
  }

  // A shown camera may draw something new each frame: never skipped.
  SceneObject* camObj = engine.CreateObject("Camera");
  camObj->AddComponent<Camera>();
  engine.RunFrames(1);
  for (int i = 0; i < 2; ++i) {
    frame.Draw(engine, 360, 480);
    EXPECT_TRUE(frame.DrewLast());
  }
  // Without skipping (headless runs), every frame draws.
  EngineFrame plain(*gl.renderer);
  camObj->SetActive(false);
  engine.RunFrames(1);
  for (int i = 0; i < 2; ++i) {
    plain.Draw(engine, 360, 480);
    EXPECT_TRUE(plain.DrewLast());
  }
}

}  // namespace
}  // namespace tvar::host
