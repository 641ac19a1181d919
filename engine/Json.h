#pragma once
// JSON text to a Value and back: the one reader and writer of JSON documents for everything
// above the engine (scene data, the catalogue asset, reports), so that no one else needs a
// JSON library. Objects keep their members in the written order; duplicate keys keep the
// last one.

#include <string>
#include <string_view>

#include "engine/Value.h"

namespace tvar {

inline constexpr int kJsonMaxDepth = 128;  // nesting of arrays and objects

struct JsonParse {
  Value value;        // null when parsing failed
  std::string error;  // empty on success: "malformed JSON: what" or "values nested deeper ..."
  int line = 0;       // 1-based position of a syntax error; 0 when there is none
  int column = 0;
  bool ok() const { return error.empty(); }
  // "where:line:column: error", or "where: error" without a position.
  std::string Message(const std::string& where) const;
};

// Integers that fit int64 stay integers; larger ones and numbers with a fraction are
// doubles. Never throws.
JsonParse ParseJson(std::string_view text);

// The value as JSON text: members in their order, `indent` blanks a level (a negative indent
// writes everything on one line), no final line feed. Bytes that are not UTF-8 are written as
// U+FFFD instead of failing.
std::string WriteJson(const Value& value, int indent = -1);

}  // namespace tvar
