/*
 * Works out how many pixels a canvas unit takes and writes the resulting canvas size into the
 * object's UIRect. ScreenSize feeds ScaleFactor and both feed Size, each computed on call from the
 * current fields and display. UpdateRect applies the result and remembers the last scale in
 * layoutScale_.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UiSystem.h"

namespace tvar::ui {

void Canvas::Describe(TypeTable<Canvas>& t) {
  t.Name("Canvas")
      .Field("uiScaleMode", &Canvas::uiScaleMode)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("scaleFactor", &Canvas::scaleFactor)
      .Field("sortingOrder", &Canvas::sortingOrder);
}

Vec2 Canvas::ScreenSize() const {
  if (screenSize_->has_value()) return **screenSize_;
  const IDisplay* d = *display_;
  if (!d)
    if (Engine* e = GetEngine()) d = e->Service<IDisplay>();
  if (d) return {static_cast<float>(d->Width()), static_cast<float>(d->Height())};
  return referenceResolution;
}

float Canvas::ScaleFactor() const {
  // A factor of zero or less counts as 1, so Size does not divide by zero.
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
  Vec2 screen = ScreenSize();
  // The negated form also catches NaN sizes, ahead of the divisions and logarithms.
  if (!(screen.x > 0 && screen.y > 0 && referenceResolution.x > 0 && referenceResolution.y > 0))
    return 1.0f;
  float logW = std::log2(screen.x / referenceResolution.x);
  float logH = std::log2(screen.y / referenceResolution.y);
  float m = Clamp01(matchWidthOrHeight);
  // A 2160 x 2340 screen against 1080 x 2340 has logarithms 1 and 0; blend 0.5 gives 2^0.5, about
  // 1.41.
  return std::exp2(logW + (logH - logW) * m);
}

Vec2 Canvas::Size() const {
  return ScreenSize() / ScaleFactor();
}

bool Canvas::IsRootCanvas() const {
  for (SceneObject* p = Owner()->Parent(); p; p = p->Parent())
    if (p->GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::UpdateRect() {
  if (!IsRootCanvas()) return;
  UIRect* r = Owner()->GetComponent<UIRect>();
  if (!r) r = Owner()->AddComponent<UIRect>();
  Vec2 s = Size();
  r->SetAnchors({0, 0}, {0, 0});
  r->SetPivot({0.5f, 0.5f});
  r->SetSizeDelta(s);
  // The pivot is the centre, so half the size puts the lower-left corner at the origin.
  r->SetAnchoredPosition(s * 0.5f);
  // Texts are measured at the pixel size of their glyphs.
  if (float scale = ScaleFactor(); scale != *layoutScale_) {
    *layoutScale_ = scale;
    MarkLayoutChanged(*this);
  }
}

Canvas* Canvas::RootCanvasOf(const SceneObject* object) {
  Canvas* found = nullptr;
  // The walk continues past a hit, so the topmost canvas is stored last.
  for (const SceneObject* p = object; p; p = p->Parent())
    if (Canvas* c = p->GetComponent<Canvas>()) found = c;
  return found;
}

void Canvas::OnCreate() {
  if (!Owner()->GetComponent<UIRect>()) Owner()->AddComponent<UIRect>();
}

void Canvas::OnEnable() {
  if (Engine* e = GetEngine()) UiSystem::Of(*e);
  UpdateRect();
}

}  // namespace tvar::ui
