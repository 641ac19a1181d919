#pragma once
// What the renderer draws of the UI: the shown, enabled graphics of a root canvas in draw
// order (a pre-order walk; later items over earlier ones), each with its screen rectangle,
// colour (tint included), clip rectangle and the data of its kind. Collecting first brings
// canvas sizes and layouts up to date (UiSystem::UpdateCanvases).
//
// Pointers inside an item (object, graphic, text) are valid until the scene changes; use
// them within the frame in which the list was collected.

#include <memory>
#include <vector>

#include "engine/Texture.h"
#include "engine/ui/Color.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

namespace tvar {
class Engine;
}

namespace tvar::ui {

class Canvas;
class Graphic;

struct DrawItem {
  enum class Kind { Image, RawImage, Text };
  Kind kind = Kind::Image;
  const SceneObject* object = nullptr;
  const Graphic* graphic = nullptr;
  Rect screenRect;        // pixels, origin lower-left
  Color color;            // the graphic's colour times its tint
  bool clipped = false;   // draw only inside clipRect
  Rect clipRect;          // pixels
  float scaleFactor = 1;  // pixels per canvas unit (sprite borders, font sizes)

  // Image
  Sprite sprite;
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // clamped to 0..1
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
  // RawImage
  std::shared_ptr<Texture> texture;
  Rect uvRect{0, 0, 1, 1};
  // Text: the element itself (Lines(), alignment, overflow) and its font size in pixels.
  const Text* text = nullptr;
  float fontPixels = 0;
};

// Appends the draw items of one root canvas.
void CollectDrawList(Canvas& canvas, std::vector<DrawItem>& out);
// Appends the draw items of every root canvas of the engine, in canvas order.
void CollectDrawLists(Engine& engine, std::vector<DrawItem>& out);

}  // namespace tvar::ui
