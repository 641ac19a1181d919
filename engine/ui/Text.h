#pragma once
// Text element: a string drawn inside its UI rectangle. The string may carry the rich-text
// bold tag ("<b>...</b>"); line feeds break lines.

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace tvar::ui {

enum class TextAlign { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter,
                       MiddleRight, LowerLeft, LowerCenter, LowerRight };

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

class Text : public Reflected<Text, Component> {
 public:
  static void Describe(TypeTable<Text>& t);

  const std::string& GetText() const { return text_; }
  void SetText(std::string s);

  float fontSize = 40;
  Color color{0.1f, 0.1f, 0.12f, 1};
  TextAlign alignment = TextAlign::MiddleCenter;
  bool bold = false;  // the whole element; <b> tags make runs bold
  // Bumped on every change of the string, for the renderer's layout cache.
  std::uint64_t Revision() const { return revision_; }

 private:
  std::string text_;
  std::uint64_t revision_ = 0;
};

}  // namespace tvar::ui
