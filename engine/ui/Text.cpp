#include "engine/ui/Text.h"

namespace tvar::ui {

void Text::Describe(TypeTable<Text>& t) {
  t.Name("Text")
      .FieldWith("text", [](Text& self, const Value& v, LoadContext&) -> std::string {
        if (!v.IsString()) return "expects a string";
        self.SetText(v.AsString());
        return {};
      })
      .Field("fontSize", &Text::fontSize)
      .Field("bold", &Text::bold);
}

void Text::SetText(std::string s) {
  if (s == text_) return;
  text_ = std::move(s);
  ++revision_;
}

}  // namespace tvar::ui
