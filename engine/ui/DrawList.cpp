/*
 * Flattens the visible graphics of canvas trees into draw items appended to the caller's list.
 * Both entry points bring canvas sizes and layouts up to date before they walk the elements,
 * because the rectangles copied into the items would otherwise be those of an earlier layout. One
 * handles a single canvas, the other goes through the root canvases of the UiSystem.
 */
#include "engine/ui/DrawList.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UiSystem.h"

namespace tvar::ui {

namespace {
void Collect(Canvas& canvas, std::vector<DrawItem>& out) {
  ForEachElement(canvas, [&](const ElementVisit& v) {
    if (!v.rect) return;
    for (auto& comp : v.object->Components()) {
      auto* g = comp->As<Graphic>();
      if (!g || !comp->IsAlive() || !comp->IsActiveAndEnabled()) continue;
      DrawItem item;
      item.object = v.object;
      item.graphic = g;
      item.screenRect = v.screenRect;
      item.color = g->DrawColor();
      item.clipped = v.clipped;
      item.clipRect = v.clip;
      item.scaleFactor = v.scaleFactor;
      // The concrete type decides the kind and which fields are filled; a graphic that is none of
      // the three is skipped before the push.
      if (auto* img = g->As<Image>()) {
        item.kind = DrawItem::Kind::Image;
        item.sprite = img->sprite;
        item.imageType = img->type;
        item.fillMethod = img->fillMethod;
        item.fillAmount = img->ClampedFillAmount();
        item.fillOrigin = img->fillOrigin;
        item.fillClockwise = img->fillClockwise;
        item.preserveAspect = img->preserveAspect;
      } else if (auto* raw = g->As<RawImage>()) {
        item.kind = DrawItem::Kind::RawImage;
        item.texture = raw->texture;
        item.uvRect = raw->uvRect;
      } else if (auto* text = g->As<Text>()) {
        item.kind = DrawItem::Kind::Text;
        item.text = text;
        // Font size 40 at 1.5 pixels per unit gives 60 pixels.
        item.fontPixels = text->fontSize * v.scaleFactor;
      } else {
        continue;
      }
      out.push_back(std::move(item));
    }
  });
}
}  // namespace

void CollectDrawList(Canvas& canvas, std::vector<DrawItem>& out) {
  canvas.UpdateRect();
  RebuildLayout(*canvas.Owner());
  Collect(canvas, out);
}

void CollectDrawLists(Engine& engine, std::vector<DrawItem>& out) {
  UiSystem& ui = UiSystem::Of(engine);
  ui.UpdateCanvases();
  for (Canvas* c : ui.RootCanvases())
    Collect(*c, out);
}

}  // namespace tvar::ui
