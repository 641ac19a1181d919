#pragma once
// Limits that a content package must stay within to be loaded. A package is untrusted input:
// every limit protects memory or time, and a package that passes one is not loaded at all.
// The download limits are applied by the HTTP client that the app builds from these options
// (DownloadHttpOptions in DownloadOptions.h), so that one cap holds for the transfer and the parse.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "host/content/GlbContainer.h"
#include "host/content/ImageDecoder.h"

namespace tvar::host {

struct ContentOptions {
  // The whole package as downloaded: the HTTP body cap and the parser's cap.
  std::size_t maxPackageBytes = 128u * 1024 * 1024;
  // A download that has not ended this long after it started ends as a network error.
  std::chrono::milliseconds downloadDeadline{std::chrono::minutes(5)};
  // A download whose average rate since its start stays below this, once
  // averageRateGrace has passed, ends as a network error: a server that drips a few bytes a
  // second would otherwise hold the download at 0 % until the deadline.
  std::uint64_t minAverageBytesPerSecond = 4096;
  std::chrono::milliseconds averageRateGrace{std::chrono::seconds(20)};
  // Each image's width and height, read from its header before decoding.
  ImageLimits imageLimits;
  // All decoded images of one package together (RGBA8 bytes), checked from each image's
  // header before it is decoded: many small files that each decode to a large image must not
  // add up to gigabytes.
  std::uint64_t maxDecodedImageBytes = 64ull * 1024 * 1024;
  // All decoded images of the packages this service has handed out and that are not yet
  // unloaded or destroyed, the one being parsed included. The package cache holds five; a
  // sixth is parsed before the oldest is evicted.
  std::uint64_t maxResidentImageBytes = 256ull * 1024 * 1024;
  // All vertex and index data of one package after conversion.
  std::uint64_t maxGeometryBytes = 256ull * 1024 * 1024;
  // The JSON chunk: size, nesting and element count, checked by a scan before it is parsed.
  JsonLimits json;
  // Nodes in the package (each becomes a scene object of a template).
  std::size_t maxNodes = 100000;
};

}  // namespace tvar::host
