#pragma once
// The title screen (screen 0), shown once at start-up. Two pages: on the first run the first
// page offers the language choice and a button to the second page; on later runs the first
// page stays two seconds without the language choice and the second page follows by itself.
// From the second page the user enters the catalogue once the camera and storage permissions
// are held; otherwise the permission panel asks for them.

#include <vector>

#include "platform/Scene.h"
#include "platform/Ui.h"

class csUITitle : public tvar::Reflected<csUITitle> {
 public:
  static void Describe(tvar::TypeTable<csUITitle>& t);

  // Entry 0 the first page, entry 1 the second page.
  std::vector<tvar::Ref<tvar::SceneObject>> listTitle;
  tvar::Ref<tvar::ui::Dropdown> dropdownLanguage;
  tvar::Ref<tvar::ui::UIRect> rectLogo;
  // The logo's vertical anchored position: entry 0 on the first run, entry 1 on later runs.
  std::vector<int> listLogoPosY;
  tvar::Ref<tvar::SceneObject> objPermission;
  tvar::Ref<tvar::SceneObject> objLangauge;
  tvar::Ref<tvar::SceneObject> objButton;

  void Init();
  void Active();
  void SetLanguage(int iIndex);
  void SetDropdown();
  void ButtonNextPage();
  void ButtonInToMain();
  void ButtonPermission();
  void ButtonPermissionClose();
  // 1: no permission refused; 2: at least one not granted but may be asked; 0: otherwise.
  int CheckPermission(bool isRequest);

 private:
  // The title sequence, started by Active. Belongs to this screen: hiding it stops the wait.
  tvar::FrameTask Active_Co();
};
