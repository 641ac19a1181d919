#include "host/content/GlbContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tvar::host {

namespace {

constexpr std::uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;   // "BIN\0"

std::uint32_t ReadU32(std::span<const std::uint8_t> d, size_t at) {
  return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
         std::uint32_t(d[at + 3]) << 24;
}

}  // namespace

JsonShape ScanJson(std::span<const std::uint8_t> json, unsigned depthLimit,
                   std::size_t elementLimit) {
  JsonShape shape;
  unsigned depth = 0;
  bool inString = false, escaped = false;
  // A container holds one element more than its commas unless it is empty: counting every
  // container twice (itself, and its first member or item) bounds the count from above.
  for (std::uint8_t c : json) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > shape.depth) {
        shape.depth = depth;
        if (shape.depth > depthLimit) return shape;
      }
      shape.elements += 2;
    } else if (c == ',') {
      ++shape.elements;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    if (shape.elements > elementLimit) return shape;
  }
  return shape;
}

unsigned JsonNestingDepth(std::span<const std::uint8_t> json, unsigned limit) {
  return std::min(ScanJson(json, limit, SIZE_MAX).depth, limit + 1);
}

GlbChunks ReadGlbContainer(std::span<const std::uint8_t> data, const JsonLimits& limits) {
  GlbChunks out;
  if (data.size() < 12) {
    out.error = "shorter than a GLB header";
    return out;
  }
  if (std::memcmp(data.data(), "glTF", 4) != 0) {
    out.error = "not a GLB (bad magic)";
    return out;
  }
  if (ReadU32(data, 4) != 2) {
    out.error = "GLB version " + std::to_string(ReadU32(data, 4)) + " (only 2 is read)";
    return out;
  }
  const std::uint64_t length = ReadU32(data, 8);
  if (length > data.size()) {
    out.error = "declared length " + std::to_string(length) + " exceeds the data (" +
                std::to_string(data.size()) + " bytes)";
    return out;
  }
  if (length < 20) {
    out.error = "declared length " + std::to_string(length) + " leaves no room for a chunk";
    return out;
  }
  std::span<const std::uint8_t> glb = data.first(static_cast<size_t>(length));

  size_t at = 12;
  int index = 0;
  bool sawOther = false;
  while (at < glb.size()) {
    if (glb.size() - at < 8) {
      out.error = "truncated chunk header at offset " + std::to_string(at);
      return out;
    }
    const std::uint64_t chunkLength = ReadU32(glb, at);
    const std::uint32_t type = ReadU32(glb, at + 4);
    if (chunkLength % 4 != 0) {
      out.error = "chunk length not a multiple of 4 at offset " + std::to_string(at);
      return out;
    }
    if (chunkLength > glb.size() - at - 8) {
      out.error = "chunk at offset " + std::to_string(at) + " runs past the end";
      return out;
    }
    std::span<const std::uint8_t> body = glb.subspan(at + 8, static_cast<size_t>(chunkLength));
    if (index == 0) {
      if (type != kChunkJson) {
        out.error = "the first chunk is not JSON";
        return out;
      }
      if (body.empty()) {
        out.error = "empty JSON chunk";
        return out;
      }
      out.json = body;
    } else if (type == kChunkJson) {
      out.error = "a second JSON chunk";
      return out;
    } else if (type == kChunkBin) {
      if (index != 1) {
        out.error = "the BIN chunk is not the second chunk";
        return out;
      }
      out.bin = body;
    } else {
      sawOther = true;  // unknown chunk types are skipped
    }
    at += 8 + static_cast<size_t>(chunkLength);
    ++index;
  }
  if (out.json.size() >= 3 && out.json[0] == 0xEF && out.json[1] == 0xBB && out.json[2] == 0xBF) {
    out.error = "the JSON chunk starts with a byte-order mark";
    return out;
  }
  if (out.json.size() > limits.maxBytes) {
    out.error = "a JSON chunk of " + std::to_string(out.json.size()) +
                " bytes exceeds the limit of " + std::to_string(limits.maxBytes);
    return out;
  }
  const JsonShape shape = ScanJson(out.json, limits.maxDepth, limits.maxElements);
  if (shape.depth > limits.maxDepth) {
    out.error = "JSON nested deeper than " + std::to_string(limits.maxDepth);
    return out;
  }
  if (shape.elements > limits.maxElements) {
    out.error = "JSON of more than " + std::to_string(limits.maxElements) + " elements";
    return out;
  }
  out.canonical = !sawOther && glb.size() == data.size() && index <= 2;
  return out;
}

}  // namespace tvar::host
