/*
 * Turns the engine's scene and interface into renderer calls, one frame at a time. With skipping
 * on and no camera shown, the interface is collected, reduced and compared with the copy of the
 * last drawn frame, and is drawn only when it differs. Otherwise the cameras are drawn in depth
 * order and the interface goes over them. Both ways fill items_ first and then ui_, whose entries
 * borrow textures from items_ and strings from the text elements, so neither source may change
 * before DrawUi has run.
 */
#include "host/render/EngineFrame.h"

#include <algorithm>
#include <string>

#include "engine/scene3d/Camera.h"
#include "engine/scene3d/MeshRenderer.h"
#include "engine/ui/DrawList.h"
#include "host/render/StageContent.h"
#include "host/render/UiDimFold.h"
#include "host/render/UiOcclusion.h"
#include "platform/Display.h"

namespace tvar::host {
namespace {

PixelRect ToPixels(const ui::Rect& r) {
  return {r.x, r.y, r.width, r.height};
}
DrawColor ToColor(const ui::Color& c) {
  return {c.r, c.g, c.b, c.a};
}

void Align(ui::TextAlign a, HAlign& h, VAlign& v) {
  static constexpr HAlign kH[] = {HAlign::Left, HAlign::Center, HAlign::Right};
  static constexpr VAlign kV[] = {VAlign::Top, VAlign::Middle, VAlign::Bottom};
  // The alignment values must run row by row from the upper left, three to a row. Value 5 gives
  // kH[2], Right, and kV[1], Middle. The clamp keeps values above 8 in the bottom row.
  const int i = static_cast<int>(a);
  h = kH[i % 3];
  v = kV[std::clamp(i / 3, 0, 2)];
}

// The rectangle shrunk to the texture's aspect, centred (an image's preserveAspect).
PixelRect FitAspect(PixelRect r, const Texture& t) {
  // Empty rectangles and textures without a size are returned as they are, which also keeps the
  // divisions below from dividing by zero.
  if (t.width <= 0 || t.height <= 0 || r.width <= 0 || r.height <= 0) return r;
  const float ta = static_cast<float>(t.width) / static_cast<float>(t.height);
  // The rectangle is wider than the picture: the height stays and the sides shrink. A 200 x 100
  // rectangle with a square texture becomes 100 x 100, moved right by 50.
  if (r.width / r.height > ta) {
    float w = r.height * ta;
    return {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
  }
  float h = r.width / ta;
  return {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
}

// One item of the toolkit's draw list as the renderer's draw item.
void Convert(const ui::DrawItem& d, std::vector<UiDrawItem>& out) {
  UiDrawItem it;
  it.rect = ToPixels(d.screenRect);
  it.color = ToColor(d.color);
  it.clipped = d.clipped;
  it.clip = ToPixels(d.clipRect);
  switch (d.kind) {
    case ui::DrawItem::Kind::Image: {
      // A borrowed pointer: the toolkit's item holds the reference that keeps the texture alive.
      const Texture* tex = d.sprite.texture.get();
      it.texture = tex;
      if (tex && d.preserveAspect && d.imageType != ui::ImageType::Sliced)
        it.rect = FitAspect(it.rect, *tex);
      // Without a border or a sized texture there is nothing to slice, and the image is stretched
      // whole over its rectangle.
      if (d.imageType == ui::ImageType::Sliced && tex && !d.sprite.border.IsZero() &&
          tex->width > 0 && tex->height > 0) {
        // One texture pixel of border is one canvas unit.
        const auto& b = d.sprite.border;
        // The border is needed in two measures: screen pixels, which follow the canvas scale, and
        // texture fractions, which do not. A border of 12 in a 48 pixel wide texture at scale 2
        // covers 24 pixels on screen and 0.25 in u.
        const float s = d.scaleFactor;
        it.sliced = true;
        it.borderPixels = {b.left * s, b.bottom * s, b.right * s, b.top * s};
        const auto w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
        it.borderUv = {b.left / w, b.bottom / h, b.right / w, b.top / h};
      }
      if (d.imageType == ui::ImageType::Filled) {
        switch (d.fillMethod) {
          case ui::FillMethod::Horizontal:
            it.fill = ImageFill::Horizontal;
            break;
          case ui::FillMethod::Vertical:
            it.fill = ImageFill::Vertical;
            break;
          case ui::FillMethod::Radial360:
            it.fill = ImageFill::Radial360;
            break;
        }
        it.fillAmount = Clamp01(d.fillAmount);
        it.fillOrigin = d.fillOrigin;
        it.fillClockwise = d.fillClockwise;
      }
      break;
    }
    case ui::DrawItem::Kind::RawImage:
      it.texture = d.texture.get();
      // uvRect has its origin at the lower left; draw items count v from the top.
      it.u0 = d.uvRect.x;
      it.u1 = d.uvRect.x + d.uvRect.width;
      // Flipping v swaps the ends as well: the bottom quarter of a texture, y 0 and height 0.25,
      // becomes v0 = 0.75 and v1 = 1.
      it.v0 = 1 - (d.uvRect.y + d.uvRect.height);
      it.v1 = 1 - d.uvRect.y;
      break;
    case ui::DrawItem::Kind::Text: {
      const ui::Text* text = d.text;
      // Returning here adds no item, so the output can be shorter than the draw list and their
      // indices need not match.
      if (!text || text->GetText().empty()) return;
      it.kind = UiDrawItem::Kind::Text;
      it.text = text->GetText();
      // A size already worked out in pixels wins; otherwise the canvas scale is applied here, so
      // size 14 at scale 2.5 gives 35.
      it.fontSize = d.fontPixels > 0 ? d.fontPixels : text->fontSize * d.scaleFactor;
      Align(text->alignment, it.hAlign, it.vAlign);
      it.bold = text->bold;
      it.richText = text->richText;
      it.lineSpacing = text->lineSpacing;
      it.wrap = text->horizontalOverflow == ui::HorizontalWrapMode::Wrap;
      it.truncate = text->verticalOverflow == ui::VerticalWrapMode::Truncate;
      break;
    }
  }
  out.push_back(it);
}

}  // namespace

void EngineFrame::CollectUi(Engine& engine, std::vector<ui::DrawItem>& list,
                            std::vector<UiDrawItem>& out) {
  // The items go before the list, since they point at textures that the list may be the last to
  // hold.
  out.clear();
  list.clear();
  ui::CollectDrawLists(engine, list);
  for (const ui::DrawItem& d : list)
    Convert(d, out);
}

void EngineFrame::CollectMeshes(Engine& engine, std::vector<MeshDraw>& out) {
  out.clear();
  for (size_t i = 0; i < engine.RootCount(); ++i) {
    SceneObject* root = engine.Root(i);
    if (!root->ActiveInHierarchy()) continue;
    for (MeshRenderer* mr : root->GetComponentsInChildren<MeshRenderer>()) {
      if (!mr->Enabled() || !mr->mesh) continue;
      MeshDraw d;
      d.mesh = mr->mesh;
      // A mesh without submeshes still gets one material, that of slot 0.
      const size_t subs = std::max<size_t>(mr->mesh->subMeshes.size(), 1);
      for (size_t s = 0; s < subs; ++s)
        d.materials.push_back(mr->MaterialFor(s));
      d.model = mr->Owner()->transform.LocalToWorld();
      out.push_back(std::move(d));
    }
  }
}

void EngineFrame::Draw(Engine& engine) {
  int w = 1080, h = 2340;
  if (auto* display = engine.Service<IDisplay>()) {
    w = display->Width();
    h = display->Height();
  }
  Draw(engine, w, h);
}

namespace {
// Every field of two items but the text's bytes and the texture's contents.
bool SameFields(const UiDrawItem& a, const UiDrawItem& b) {
  // A field added to UiDrawItem has to be added here too, or a change in that field alone would
  // leave the old picture on screen. Of the text only the length is compared; SameAsLast compares
  // the characters once everything else agrees.
  return a.kind == b.kind && a.rect == b.rect && a.color == b.color && a.wash == b.wash &&
         a.clipped == b.clipped && a.clip == b.clip && a.texture == b.texture && a.u0 == b.u0 &&
         a.v0 == b.v0 && a.u1 == b.u1 && a.v1 == b.v1 && a.sliced == b.sliced &&
         a.borderPixels.left == b.borderPixels.left &&
         a.borderPixels.bottom == b.borderPixels.bottom &&
         a.borderPixels.right == b.borderPixels.right && a.borderPixels.top == b.borderPixels.top &&
         a.borderUv.left == b.borderUv.left && a.borderUv.bottom == b.borderUv.bottom &&
         a.borderUv.right == b.borderUv.right && a.borderUv.top == b.borderUv.top &&
         a.fill == b.fill && a.fillAmount == b.fillAmount && a.fillOrigin == b.fillOrigin &&
         a.fillClockwise == b.fillClockwise && a.fontSize == b.fontSize && a.hAlign == b.hAlign &&
         a.vAlign == b.vAlign && a.bold == b.bold && a.wrap == b.wrap &&
         a.lineSpacing == b.lineSpacing && a.richText == b.richText && a.truncate == b.truncate &&
         a.text.size() == b.text.size();
}
}  // namespace

bool EngineFrame::SameAsLast(int width, int height) const {
  // Equal item counts are checked first because the loop uses one index for ui_, lastUi_ and
  // lastVersions_.
  if (!lastValid_ || width != lastWidth_ || height != lastHeight_ || ui_.size() != lastUi_.size())
    return false;
  for (size_t i = 0; i < ui_.size(); ++i) {
    const UiDrawItem& a = ui_[i];
    const UiDrawItem& b = lastUi_[i];
    if (!SameFields(a, b) || a.text != b.text) return false;
    // A texture can change in place under the same address, so the pointer match alone does not
    // prove the same picture.
    if (a.texture && a.texture->version != lastVersions_[i]) return false;
  }
  return true;
}

// Records the frame just drawn. The copied items still view the text elements' strings until the
// loop below points each one into lastText_; after that the scene may change its texts freely.
void EngineFrame::KeepAsLast(int width, int height) {
  lastWidth_ = width;
  lastHeight_ = height;
  lastItems_ = items_;
  lastUi_ = ui_;
  lastVersions_.clear();
  size_t textBytes = 0;
  for (const UiDrawItem& it : ui_)
    textBytes += it.text.size();
  lastText_.clear();
  lastText_.reserve(textBytes);  // not reallocated below: the views stay valid
  for (UiDrawItem& it : lastUi_) {
    lastVersions_.push_back(it.texture ? it.texture->version : 0);
    // Texts are packed end to end: "OK" and "Menu" become "OKMenu", with views starting at 0 and
    // 2.
    const size_t at = lastText_.size();
    lastText_.append(it.text);
    it.text = std::string_view(lastText_).substr(at, it.text.size());
  }
  lastValid_ = true;
}

void EngineFrame::Draw(Engine& engine, int width, int height) {
  std::vector<Camera*> cameras;
  for (size_t i = 0; i < engine.RootCount(); ++i) {
    SceneObject* root = engine.Root(i);
    if (!root->ActiveInHierarchy()) continue;
    for (Camera* c : root->GetComponentsInChildren<Camera>())
      if (c->Enabled()) cameras.push_back(c);
  }
  // A shown camera (the preview's model, the AR camera feed) may draw something new every
  // frame; only the interface alone is compared.
  if (skipUnchanged_ && cameras.empty()) {
    CollectUi(engine, items_, ui_);
    // The comparison runs on the reduced list, so a change in an image that was dropped as covered
    // causes no redraw. Both drawing paths must reduce the list alike, or turning skipping on
    // would change the picture.
    DropCoveredImages(ui_);
    FoldScreenDims(ui_, {0, 0, static_cast<float>(width), static_cast<float>(height)});
    drewLast_ = !SameAsLast(width, height);
    // Leaves before BeginFrame, so the renderer's frame is untouched and the kept copy still
    // describes it.
    if (!drewLast_) return;
    renderer_.BeginFrame(width, height, clear_);
    renderer_.DrawUi(ui_);
    renderer_.EndFrame();
    KeepAsLast(width, height);
    return;
  }
  // Frames with a camera are not recorded, so the first one without a camera after them is drawn
  // even if its interface is the same as before.
  lastValid_ = false;
  drewLast_ = true;
  renderer_.BeginFrame(width, height, clear_);
  // Stable, so cameras of equal depth keep the order in which they were found: depths 1, 0, 1 for
  // A, B, C draw as B, A, C.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  // Collected once and shared by all cameras of the frame; what a camera adds goes behind these
  // meshes and is cut off again after its draw.
  if (!cameras.empty()) CollectMeshes(engine, content_.meshes);

  for (Camera* c : cameras) {
    CameraView view;
    const Transform& t = c->Owner()->transform;
    view.position = t.Position();
    view.rotation = t.Rotation();
    view.fieldOfView = c->fieldOfView;
    view.nearClip = c->nearClipPlane;
    view.farClip = c->farClipPlane;
    // Planes, points and lighting belong to one camera; without the reset the next camera would
    // inherit them.
    content_.planes.clear();
    content_.points.clear();
    content_.lighting = {};
    // With 5 scene meshes and 2 added for this camera, 7 are drawn and the list then goes back to
    // 5.
    const size_t sceneMeshes = content_.meshes.size();
    AddStageContent(*c, content_);
    if (c->renderToTexture) {
      const int tw = c->targetWidth > 0 ? c->targetWidth : width;
      const int th = c->targetHeight > 0 ? c->targetHeight : height;
      if (!c->targetTexture) {
        c->targetTexture = std::make_shared<Texture>();
        c->targetTexture->name = "render texture of " + c->Owner()->Path();
      }
      Texture& target = *c->targetTexture;
      // Only the description changes here, and the object stays the same, so every holder of the
      // pointer sees the resized picture.
      if (target.width != tw || target.height != th) {
        target.width = tw;
        target.height = th;
        target.pixels.clear();  // the picture lives on the GPU; ReadTarget fills pixels
        ++target.version;
      }
      view.target = c->targetTexture;
      view.clearColor = {0, 0, 0, 0};  // the raw image's background shows through
    } else {
      view.drawBackground = true;
      view.clearColor = clear_;
      // Runs after the stage content, so the overlay source has the last word on the lighting.
      if (overlays_) overlays_(content_);
    }
    renderer_.DrawCamera(view, content_);
    content_.meshes.resize(sceneMeshes);  // this camera's floor shadows
  }

  // The interface comes last so that it lies over what the screen cameras drew.
  CollectUi(engine, items_, ui_);
  DropCoveredImages(ui_);
  FoldScreenDims(ui_, {0, 0, static_cast<float>(width), static_cast<float>(height)});
  renderer_.DrawUi(ui_);
  renderer_.EndFrame();
  content_.meshes.clear();  // holds meshes alive otherwise
}

}  // namespace tvar::host
