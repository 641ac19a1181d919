#pragma once
// The binary glTF container (12-byte header, then chunks), checked strictly before any JSON
// is parsed. Input is untrusted; every length is checked against the bytes that exist.
//
// Accepted: magic "glTF", version 2, a declared length no larger than the data (bytes after
// it are ignored), chunks of 4-byte-aligned lengths that fit inside it, a non-empty JSON chunk
// first, at most one BIN chunk and only as the second chunk, other chunk types skipped. The
// JSON must not start with a byte-order mark and must not nest deeper than a limit, so that the
// recursive JSON parser cannot exhaust the stack.
// Thread: any; no state.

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

GlbChunks ReadGlbContainer(std::span<const std::uint8_t> data, unsigned maxJsonDepth);

// The deepest nesting of arrays and objects in a JSON text, counting only brackets outside
// strings; stops counting (and returns limit + 1) once the limit is passed.
unsigned JsonNestingDepth(std::span<const std::uint8_t> json, unsigned limit);

}  // namespace tvar::host
