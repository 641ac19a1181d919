#pragma once
// Colours of the UI toolkit: linear RGBA, each channel 0..1. In scene data a colour is an
// array [r, g, b, a] (or [r, g, b], alpha 1).

#include <string>

#include "engine/TypeTable.h"

namespace tvar::ui {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  // Channel-wise product: how a tint modulates a colour.
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

}  // namespace tvar::ui

namespace tvar {

template <>
struct FieldCodec<ui::Color> {
  static std::string Read(const Value& v, LoadContext&, ui::Color& out) {
    if (!v.IsArray() || (v.AsArray().size() != 3 && v.AsArray().size() != 4))
      return "expects a colour [r, g, b, a]";
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < v.AsArray().size(); ++i) {
      if (!v.AsArray()[i].IsNumber()) return "expects a colour [r, g, b, a]";
      c[i] = static_cast<float>(v.AsArray()[i].AsNumber());
    }
    out = {c[0], c[1], c[2], c[3]};
    return {};
  }
};

}  // namespace tvar
