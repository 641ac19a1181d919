#pragma once
// Limits that a content package must stay within to be loaded. A package is untrusted input:
// every limit protects memory or time, and a package that passes one is not loaded at all.

#include <cstddef>
#include <cstdint>

#include "host/content/ImageDecoder.h"

namespace tvar::host {

struct ContentOptions {
  // The whole package as downloaded.
  std::size_t maxPackageBytes = 128u * 1024 * 1024;
  // Each image's width and height, read from its header before decoding.
  ImageLimits imageLimits;
  // All decoded images of one package together (RGBA8 bytes): many small files that each
  // decode to a large image must not add up to gigabytes.
  std::uint64_t maxDecodedImageBytes = 256ull * 1024 * 1024;
  // All vertex and index data of one package after conversion.
  std::uint64_t maxGeometryBytes = 256ull * 1024 * 1024;
  // Nesting of arrays and objects in the package's JSON.
  unsigned maxJsonDepth = 64;
  // Nodes in the package (each becomes a scene object of a template).
  std::size_t maxNodes = 100000;
};

}  // namespace tvar::host
