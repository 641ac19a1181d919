#pragma once
// Dropdown: a list of options with one selected (Value(), always a valid position, 0 when
// there are none), shown in a caption text. A click opens a list of the options; a click on
// an entry selects it and closes the list, a click anywhere else closes it. Value changes by
// the user (or Choose, or SetValue) call the value-changed listeners with the new position;
// SetValueWithoutNotify and option edits do not. Selecting the current entry again changes
// nothing and notifies nobody.
//
// The open list is made of scene objects, so that it can be tapped like any element: a
// full-canvas "Blocker" and a "Dropdown List" holding one "Item <i>: <text>" per option (an
// image with an "Item Label" text), created as the last children of the root canvas so that
// they lie over everything else. It opens below the dropdown, or above it when there is no
// room below. It is destroyed when it closes, and closes when the dropdown is hidden,
// disabled or destroyed.
//
// Scene data: "options" (["43", "55"] or [{"text": "43", "image": sprite}]), "value",
// "captionText" ("@path" of a Text), "captionImage", "onValueChanged" (listeners; without
// "args" they get the new value), the list's look (itemHeight, itemFontSize, listColor,
// itemColor, itemSelectedColor, itemTextColor, listSprite, itemSprite), and the Selectable
// fields.

#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Transient.h"
#include "engine/ui/UIEvent.h"

namespace tvar::ui {

struct OptionData {
  std::string text;
  Sprite image;
  bool operator==(const OptionData&) const = default;
};

class Dropdown : public Reflected<Dropdown, Selectable>, public IPointerClickHandler {
 public:
  static void Describe(TypeTable<Dropdown>& t);

  Ref<Text> captionText;
  Ref<Image> captionImage;
  UIEvent<int> onValueChanged;

  // The list's look. itemHeight 0: the dropdown's own height; itemFontSize 0: the caption's.
  float itemHeight = 0;
  float itemFontSize = 0;
  Color listColor{1, 1, 1, 1};
  Color itemColor{1, 1, 1, 1};
  Color itemSelectedColor{0.82f, 0.88f, 1, 1};
  Color itemTextColor{0.1f, 0.1f, 0.12f, 1};
  Sprite listSprite;
  Sprite itemSprite;

  const std::vector<OptionData>& Options() const { return options_; }
  // Replaces the options; the value is kept within them. Refreshes the caption.
  void SetOptions(std::vector<OptionData> options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& options);
  void ClearOptions();

  int Value() const;
  // Selects an entry (kept within the options); notifies when the value changes.
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  // Writes the selected option into the caption.
  void RefreshShownValue();

  // As if the user picked entry `index` from the list: closes the list, selects the entry
  // and notifies when the value changes. Ignored when not interactable.
  void Choose(int index);

  void Show();
  void Hide();
  bool IsExpanded() const { return static_cast<bool>(*list_); }
  // The open list's object ("Dropdown List"), or null.
  SceneObject* ListObject() const { return list_->Get(); }

  void OnPointerClick(PointerEventData& eventData) override;

 protected:
  void OnCreate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  int Clamped(int v) const;
  void Set(int value, bool notify);

  std::vector<OptionData> options_;
  int value_ = 0;
  Transient<Ref<SceneObject>> list_;
  Transient<Ref<SceneObject>> blocker_;
};

// An entry of an open dropdown list: a click picks its option.
class DropdownItem : public Reflected<DropdownItem, Component>, public IPointerClickHandler {
 public:
  static void Describe(TypeTable<DropdownItem>& t);
  Ref<Dropdown> dropdown;
  int index = 0;
  void OnPointerClick(PointerEventData& eventData) override;
};

// The full-canvas catcher behind an open list: a click closes the list.
class DropdownBlocker : public Reflected<DropdownBlocker, Component>, public IPointerClickHandler {
 public:
  static void Describe(TypeTable<DropdownBlocker>& t);
  Ref<Dropdown> dropdown;
  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace tvar::ui

namespace tvar {

template <>
struct FieldCodec<ui::OptionData> {
  static std::string Read(const Value& v, LoadContext& ctx, ui::OptionData& out) {
    if (v.IsString()) {
      out = {v.AsString(), {}};
      return {};
    }
    if (!v.IsObject()) return "expects an option text or {\"text\": ..., \"image\": ...}";
    ui::OptionData o;
    for (auto& [k, val] : v.AsObject()) {
      if (k == "text") {
        if (!val.IsString()) return "option text expects a string";
        o.text = val.AsString();
      } else if (k == "image") {
        if (auto err = FieldCodec<ui::Sprite>::Read(val, ctx, o.image); !err.empty())
          return "option image " + err;
      } else {
        return "option has no key " + k;
      }
    }
    out = std::move(o);
    return {};
  }
};

}  // namespace tvar
