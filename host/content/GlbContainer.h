#pragma once
// The binary glTF container (12-byte header, then chunks), checked strictly before any JSON
// is parsed. Input is untrusted; every length is checked against the bytes that exist.
//
// Accepted: magic "glTF", version 2, a declared length no larger than the data (bytes after
// it are ignored), chunks of 4-byte-aligned lengths that fit inside it, a non-empty JSON chunk
// first, at most one BIN chunk and only as the second chunk, other chunk types skipped. The
// JSON must not start with a byte-order mark, must not nest deeper than a limit (so that the
// recursive JSON parser cannot exhaust the stack), and must stay within a size and a count of
// elements found by a cheap scan: the glTF reader builds a whole document tree and then a
// model from it, tens of bytes per element each, before any other limit can apply, so a small
// package of many empty elements would otherwise cost gigabytes.
// Thread: any; no state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tvar::host {

struct GlbChunks {
  std::span<const std::uint8_t> json;
  std::span<const std::uint8_t> bin;  // empty without a BIN chunk
  // True when the data is exactly header + JSON chunk [+ BIN chunk], nothing else: it can be
  // handed on as it is.
  bool canonical = false;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

struct JsonLimits {
  unsigned maxDepth = 64;
  std::size_t maxBytes = std::size_t{16} << 20;
  // Elements: objects, arrays, and the members and items inside them.
  std::size_t maxElements = 250000;
};

GlbChunks ReadGlbContainer(std::span<const std::uint8_t> data, const JsonLimits& limits);

// What a scan of a JSON text finds without parsing it: the deepest nesting of arrays and
// objects, and an upper bound of its elements (every container, and every comma-separated
// member or item). Only bytes outside strings count. The scan stops (and reports one past the
// limit) as soon as either limit is passed.
struct JsonShape {
  unsigned depth = 0;
  std::size_t elements = 0;
};
JsonShape ScanJson(std::span<const std::uint8_t> json, unsigned depthLimit,
                   std::size_t elementLimit);

// The deepest nesting of arrays and objects in a JSON text, counting only brackets outside
// strings; stops counting (and returns limit + 1) once the limit is passed.
unsigned JsonNestingDepth(std::span<const std::uint8_t> json, unsigned limit);

}  // namespace tvar::host
