#pragma once
// An axis-aligned rectangle: position of its lower-left corner and its size. Used for local
// rectangles (origin at the pivot), canvas-space rectangles (canvas units, origin at the
// canvas's lower-left corner) and screen rectangles (pixels, origin lower-left, y up).

#include <algorithm>

#include "engine/Math.h"

namespace tvar::ui {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  static constexpr Rect MinMax(Vec2 min, Vec2 max) {
    return {min.x, min.y, max.x - min.x, max.y - min.y};
  }
  constexpr bool operator==(const Rect&) const = default;

  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + width, y + height}; }
  constexpr Vec2 size() const { return {width, height}; }
  constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr Vec2 position() const { return {x, y}; }

  // Half-open on the upper edges, so that a point on an edge shared by two neighbouring
  // rectangles lies in exactly one of them.
  constexpr bool Contains(Vec2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  // The common part; a rectangle of zero size where they do not overlap.
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  constexpr Rect Scaled(float s) const { return {x * s, y * s, width * s, height * s}; }
};

}  // namespace tvar::ui
