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
};

}  // namespace tvar
