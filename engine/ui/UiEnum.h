#pragma once
// Enumerations in scene data: written by name ("MiddleCenter") or by their number. An enum
// takes part by declaring, next to itself, a function UiEnumNames(E) found by argument-
// dependent lookup that returns its names.

#include <span>
#include <string>
#include <type_traits>

#include "engine/TypeTable.h"

namespace tvar::ui {

template <class E>
struct EnumName {
  const char* name;
  E value;
};

}  // namespace tvar::ui

namespace tvar {

template <class E>
requires std::is_enum_v<E> && requires(E e) {
  UiEnumNames(e);
}
struct FieldCodec<E, void> {
  static std::string Read(const Value& v, LoadContext&, E& out) {
    auto names = UiEnumNames(E{});
    if (v.IsString()) {
      for (auto& n : names)
        if (v.AsString() == n.name) {
          out = n.value;
          return {};
        }
    } else if (v.IsInt()) {
      for (auto& n : names)
        if (static_cast<std::int64_t>(n.value) == v.AsInt()) {
          out = n.value;
          return {};
        }
    }
    std::string all;
    for (auto& n : names)
      all += (all.empty() ? "" : ", ") + std::string(n.name);
    return "expects one of " + all;
  }
};

}  // namespace tvar
