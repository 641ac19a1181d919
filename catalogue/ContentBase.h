#pragma once
// One list container of the catalogue screen: the rectangle that the slide moves sideways, its
// scroll view (whose content rectangle holds the cards), the card template and the cards made
// from it. The catalogue screen has two of them, so that the outgoing and the incoming list of
// a tab change can be on screen together.
//
// Scene data gives the first three fields as one object per container:
//   {"rectList": "@UI/Portrait/Main/Lists/List0",
//    "scrollContent": "@UI/Portrait/Main/Lists/List0",
//    "objButtonContent": "templates/Card.json"}
// listButtonContent is filled by csUIMain::Init and is never scene data.

#include <string>
#include <vector>

#include "catalogue/csUIButtonContent.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

struct ContentBase {
  // The container's rectangle; its width is the slide distance.
  tvar::Ref<tvar::ui::UIRect> rectList;
  // The container's scroll view; its content rectangle is the parent of the cards.
  tvar::Ref<tvar::ui::ScrollRect> scrollContent;
  // The card template: a csUIButtonContent behaviour and a button on its root.
  tvar::TemplateRef objButtonContent;
  // The cards, in creation order: card k shows entry k of the list filled last.
  std::vector<tvar::Ref<csUIButtonContent>> listButtonContent;
};

namespace tvar {

template <>
struct FieldCodec<ContentBase> {
  static std::string Read(const Value& v, LoadContext& ctx, ContentBase& out) {
    if (!v.IsObject()) return "expects {\"rectList\", \"scrollContent\", \"objButtonContent\"}";
    ContentBase c;
    for (auto& [key, value] : v.AsObject()) {
      std::string err;
      if (key == "rectList")
        err = FieldCodec<Ref<ui::UIRect>>::Read(value, ctx, c.rectList);
      else if (key == "scrollContent")
        err = FieldCodec<Ref<ui::ScrollRect>>::Read(value, ctx, c.scrollContent);
      else if (key == "objButtonContent")
        err = FieldCodec<TemplateRef>::Read(value, ctx, c.objButtonContent);
      else
        err = "has no key " + key;
      if (!err.empty()) return key + " " + err;
    }
    out = std::move(c);
    return {};
  }
  static void Remap(ContentBase& c, const CloneMap& map) {
    FieldCodec<Ref<ui::UIRect>>::Remap(c.rectList, map);
    FieldCodec<Ref<ui::ScrollRect>>::Remap(c.scrollContent, map);
    FieldCodec<std::vector<Ref<csUIButtonContent>>>::Remap(c.listButtonContent, map);
  }
};

}  // namespace tvar
