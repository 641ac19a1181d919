#pragma once
// A product-line tab of the catalogue screen, with a selected look (objActive) and an
// unselected one (objDeActive), of which exactly one is shown once Init, Active or DeActive
// has run. The click goes to csUIMain.ButtonTap through the tab's button (scene data).

#include <string>

#include "platform/Scene.h"

class csUIMainTapButton : public tvar::Reflected<csUIMainTapButton> {
 public:
  static void Describe(tvar::TypeTable<csUIMainTapButton>& t);

  tvar::Ref<tvar::SceneObject> objActive;
  tvar::Ref<tvar::SceneObject> objDeActive;

  // The unselected look.
  void Init();
  // Shows objActive, hides objDeActive.
  void Active();
  // Hides objActive, shows objDeActive.
  void DeActive();
  // Writes the product line's name into every text element of both looks, hidden ones
  // included. The names come from the catalogue asset and are the same in every language.
  void SetName(const std::string& sName);
};
