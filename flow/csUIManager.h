#pragma once
// The screen controller: one behaviour on the scene object that carries the whole interface
// (all six screens and the frames around them), the single instance, kept across scene loads.
// It owns the screen index, switches screens, loads "Main" and "ARDetect", sets the display's
// orientation rules per screen, follows the device on the AR screen by swapping the portrait
// and landscape instances of the AR and share screens, frames the interface inside the
// display's safe area, and broadcasts language changes to every localised text.
//
// Screen indices: 0 title, 1 catalogue, 2 settings, 3 preview, 4 AR, 5 share. A screen leaves by
// hiding itself and calling MenuChoice; the controller never hides the screen that is left,
// except the other-orientation instance of the AR and share screens.

#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class csUITitle;
class csUIMain;
class csUISetting;
class csUIView;
class csUIShow;
class csUIShare;

class csUIManager : public tvar::Reflected<csUIManager> {
 public:
  static void Describe(tvar::TypeTable<csUIManager>& t);

  static tvar::Ref<csUIManager> instance;
  // The root canvas; its height in canvas units is used for the safe height.
  tvar::Ref<tvar::ui::UIRect> rectOriginal;
  tvar::Ref<tvar::ui::UIRect> rectPortrait;
  tvar::Ref<tvar::ui::UIRect> rectPortraitTop;
  tvar::Ref<tvar::ui::UIRect> rectLandscape;
  tvar::Ref<tvar::ui::UIRect> rectLandscapeRight;
  tvar::Ref<tvar::ui::UIRect> rectLandscapeLeft;
  tvar::Ref<::csUITitle> csUITitle;
  tvar::Ref<::csUIMain> csUIMain;
  tvar::Ref<::csUISetting> csUISetting;
  tvar::Ref<::csUIView> csUIView;
  tvar::Ref<csUIShow> csUIShowPort;
  tvar::Ref<::csUIShare> csUISharePort;
  tvar::Ref<csUIShow> csUIShowLand;
  tvar::Ref<::csUIShare> csUIShareLand;
  // The screen index shown now.
  int iIndex = 0;
  // The last accepted device orientation: Portrait, LandscapeLeft or LandscapeRight.
  tvar::DeviceOrientation so = tvar::DeviceOrientation::Portrait;
  // Whether the AR screen starts afresh at the next activation of an AR instance.
  bool isReset = true;
  // The AR instance activated last.
  tvar::Ref<csUIShow> csUIShowThis;
  // Thickness, in canvas units, of the display strip outside the safe area.
  int iSafeHeigt = 0;

  void MenuChoice(int iIndex);
  // 4 or 5; 0 stands for the current screen index.
  void SetOrientationMenu(int iIndex);
  void SetSafeArea();
  // Broadcasts "SetLangaugeText" to every behaviour under the interface.
  void SetLangauge();

  // |trunc(C / D x (D - S))| in single precision: C the canvas height in canvas units, D the
  // display height and S the safe area's height in pixels.
  static int SafeHeight(float canvasHeight, float displayHeight, float safeHeight);

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnDestroy() override;
};
