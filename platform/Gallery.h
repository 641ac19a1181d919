#pragma once
// Gallery save kind: a PNG file saved into an album of the device's photo gallery.

#include <string>

#include "platform/Capture.h"

namespace tvar {

class IGallery {
 public:
  virtual ~IGallery() = default;
  // Saves the bytes (once the worker has them) in the album under the file name and returns at
  // once; nothing reports completion. A save never replaces a photo already in the album: a
  // name that is taken gets a number instead. A failure (no room, a refused folder, a failed
  // encoding) is logged as one line and loses no earlier photo.
  virtual void SaveImageToGallery(PngBytes png, const std::string& album,
                                  const std::string& fileName) = 0;
};

}  // namespace tvar
