#pragma once
// A sprite: an image plus an optional nine-slice border. The border is in pixels of the
// texture, in the order left, bottom, right, top; a sliced image keeps the border at that
// size in canvas units (one texture pixel = one canvas unit) and stretches the centre.
//
// Scene data: a path under assets/ ("sprites/button.png"), or
// {"texture": "sprites/button.png", "border": [l, b, r, t]}. null is no sprite.

#include <memory>
#include <string>

#include "engine/Texture.h"
#include "engine/TypeTable.h"

namespace tvar::ui {

struct SpriteBorder {
  float left = 0, bottom = 0, right = 0, top = 0;
  constexpr bool operator==(const SpriteBorder&) const = default;
  constexpr bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
};

struct Sprite {
  std::shared_ptr<Texture> texture;
  SpriteBorder border;

  explicit operator bool() const { return texture != nullptr; }
  // Two sprites are the same when they show the same texture with the same border.
  bool operator==(const Sprite& o) const { return texture == o.texture && border == o.border; }
};

}  // namespace tvar::ui

namespace tvar {

template <>
struct FieldCodec<ui::Sprite> {
  static std::string Read(const Value& v, LoadContext& ctx, ui::Sprite& out) {
    if (v.IsNull()) {
      out = {};
      return {};
    }
    const Value* path = &v;
    const Value* border = nullptr;
    if (v.IsObject()) {
      path = v.Find("texture");
      border = v.Find("border");
      if (!path) return "expects a sprite {\"texture\": path, \"border\": [l, b, r, t]}";
    }
    if (!path->IsString()) return "expects a sprite path";
    ui::Sprite s;
    std::string err;
    s.texture = ctx.LoadTexture(path->AsString(), &err);
    if (!s.texture) return err.empty() ? "cannot read " + path->AsString() : err;
    if (border) {
      if (!border->IsArray() || border->AsArray().size() != 4)
        return "expects a border [left, bottom, right, top]";
      float b[4];
      for (size_t i = 0; i < 4; ++i) {
        if (!border->AsArray()[i].IsNumber() || border->AsArray()[i].AsNumber() < 0)
          return "expects a border [left, bottom, right, top] of non-negative numbers";
        b[i] = static_cast<float>(border->AsArray()[i].AsNumber());
      }
      s.border = {b[0], b[1], b[2], b[3]};
    }
    out = std::move(s);
    return {};
  }
};

}  // namespace tvar
