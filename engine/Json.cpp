/*
 * Converts between JSON text and Value by way of nlohmann's ordered document tree. Reading parses
 * the text into that tree and then copies it recursively into a Value, turning the library's parse
 * exceptions into an error string and, for syntax errors, a position. Writing builds the tree from
 * the Value and dumps it.
 */
#include "engine/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tvar {

namespace {

using Json = nlohmann::ordered_json;  // keeps the written order of members

// False (with the reason) only for nesting beyond kJsonMaxDepth.
bool ToValue(const Json& j, Value& out, int depth, std::string& error) {
  // The root has depth 0, so a value inside 128 containers passes and one inside 129 fails; this
  // also bounds the recursion.
  if (depth > kJsonMaxDepth) {
    error = "values nested deeper than " + std::to_string(kJsonMaxDepth);
    return false;
  }
  switch (j.type()) {
    case Json::value_t::null:
      out = Value();
      return true;
    case Json::value_t::boolean:
      out = Value(j.get<bool>());
      return true;
    case Json::value_t::number_integer:
      out = Value(j.get<std::int64_t>());
      return true;
    // The parser stores integers without a minus sign as unsigned, so ordinary positive numbers
    // come through here. 9223372036854775807 stays an integer; 9223372036854775808 becomes a
    // double and may lose low digits.
    case Json::value_t::number_unsigned: {
      auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        out = Value(static_cast<std::int64_t>(u));
      else
        out = Value(static_cast<double>(u));
      return true;
    }
    case Json::value_t::number_float:
      out = Value(j.get<double>());
      return true;
    case Json::value_t::string:
      out = Value(j.get<std::string>());
      return true;
    case Json::value_t::array: {
      Value::Array a;
      a.reserve(j.size());
      for (auto& e : j) {
        Value v;
        if (!ToValue(e, v, depth + 1, error)) return false;
        a.push_back(std::move(v));
      }
      out = Value(std::move(a));
      return true;
    }
    case Json::value_t::object: {
      Value::Object o;
      o.reserve(j.size());
      for (auto& [k, e] : j.items()) {
        Value v;
        if (!ToValue(e, v, depth + 1, error)) return false;
        o.emplace_back(k, std::move(v));
      }
      out = Value(std::move(o));
      return true;
    }
    default:
      out = Value();
      return true;  // binary and discarded values do not occur in text
  }
}

// IsInt is asked before IsNumber so that integers are written without passing through a double.
// Whatever matches none of the tests is taken to be an object.
Json FromValue(const Value& v) {
  if (v.IsNull()) return nullptr;
  if (v.IsBool()) return v.AsBool();
  if (v.IsInt()) return v.AsInt();
  if (v.IsNumber()) return v.AsNumber();
  if (v.IsString()) return v.AsString();
  if (v.IsArray()) {
    Json a = Json::array();
    for (const Value& e : v.AsArray())
      a.push_back(FromValue(e));
    return a;
  }
  // Assigning by key means a repeated key keeps its first place but its last value.
  Json o = Json::object();
  for (const auto& [k, e] : v.AsObject())
    o[k] = FromValue(e);
  return o;
}

}  // namespace

std::string JsonParse::Message(const std::string& where) const {
  if (line == 0) return where + ": " + error;
  return where + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + error;
}

JsonParse ParseJson(std::string_view text) {
  JsonParse r;
  Json j;
  try {
    j = Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The position of the last byte read, as a line and a column.
    size_t last = e.byte == 0 ? 0 : std::min<size_t>(e.byte - 1, text.size());
    r.line = 1;
    r.column = 1;
    for (size_t i = 0; i < last; ++i) {
      if (text[i] == '\n') {
        ++r.line;
        r.column = 1;
      } else {
        ++r.column;
      }
    }
    std::string what = e.what();
    // nlohmann's message repeats the position: "[json.exception.parse_error.101] parse error
    // at line 3, column 5: syntax error ..."; keep what follows it.
    if (size_t p = what.find("column "); p != std::string::npos)
      if (size_t c = what.find(": ", p); c != std::string::npos) what = what.substr(c + 2);
    r.error = "malformed JSON: " + what;
    return r;
  } catch (const nlohmann::json::exception& e) {
    // Covers errors without a byte position, such as a number too large for a double (1e999); line
    // stays 0 and Message then leaves the position out.
    r.error = std::string("malformed JSON: ") + e.what();
    return r;
  }
  // A failed conversion leaves a null value beside the error, never a partly filled one.
  if (!ToValue(j, r.value, 0, r.error)) r.value = Value();
  return r;
}

std::string WriteJson(const Value& value, int indent) {
  // The `false` leaves non-ASCII characters unescaped. NaN and infinity, which JSON cannot
  // express, come out as null.
  return FromValue(value).dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tvar
