#pragma once
// Capture kind: the frame that was drawn, read back into a texture at the end of the frame, and
// PNG encoding of a texture. Encoding runs on the host's worker, never on the frame thread: the
// frame thread gets a handle to the bytes at once and hands it on (to the gallery), and only
// workers wait on it.

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "engine/Texture.h"

namespace tvar {

// The PNG file of a texture, made by the host's worker. Cheap to copy. get() blocks until the
// bytes exist, so only workers call it. Empty bytes mean that the encoding failed (the host
// logged why).
using PngBytes = std::shared_future<std::vector<std::uint8_t>>;

// A picture scaled to the size a screen shows it at, made by the host's worker ahead of the
// jobs posted after it. Cheap to copy. The frame thread takes it once the worker has had the
// time (get() blocks until then). Null when it could not be made (the host logged why).
using ShownPicture = std::shared_future<std::shared_ptr<Texture>>;

class ICapture {
 public:
  virtual ~ICapture() = default;
  // The frame drawn this frame, read back as an RGBA texture the size of the display, rows top
  // to bottom. Call it from an end-of-frame task, when everything of the frame has been drawn.
  // Null (and a log line) when this host cannot draw.
  virtual std::shared_ptr<Texture> CaptureScreenshotAsTexture() = 0;
  // Starts encoding the texture as PNG on the worker and returns at once. The texture is
  // shared with the worker: it must not change afterwards (a capture never does; the next
  // capture is a new texture).
  virtual PngBytes EncodeToPNG(std::shared_ptr<const Texture> texture) = 0;
  // Starts scaling the texture down to width x height pixels (the size it is shown at) on the
  // worker and returns at once, so that the frame thread uploads a picture of the shown size
  // instead of a whole frame. The texture is shared with the worker as for EncodeToPNG. A size
  // not smaller than the texture gives the texture itself.
  virtual ShownPicture ScaleForShow(std::shared_ptr<Texture> texture, int width, int height) = 0;
};

}  // namespace tvar
