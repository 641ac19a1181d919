/*
 * Switches the interface between its screens. MenuChoice changes the scene and display rules,
 * activates the chosen screen, stores iIndex and then reframes; SetOrientationMenu picks the
 * portrait or landscape instance of the AR and share screens from so; SetSafeArea fits the frames
 * to iIndex and so. OnStart must initialise every screen before the first MenuChoice, and OnUpdate
 * then keeps so in step with the device.
 */
#include "flow/csUIManager.h"

#include <cmath>
#include <cstdlib>

#include "ar/csUIShow.h"
#include "catalogue/csUIMain.h"
#include "catalogue/csUISetting.h"
#include "data/csData.h"
#include "flow/csUITitle.h"
#include "platform/Display.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "preview/csUIView.h"
#include "share/csUIShare.h"

using tvar::DeviceOrientation;
using tvar::ScreenOrientation;

tvar::Ref<csUIManager> csUIManager::instance;

void csUIManager::Describe(tvar::TypeTable<csUIManager>& t) {
  // These strings are the names used from outside the class, odd spelling included, so renaming
  // one means changing the data that refers to it.
  t.Name("csUIManager")
      .Field("rectOriginal", &csUIManager::rectOriginal)
      .Field("rectPortrait", &csUIManager::rectPortrait)
      .Field("rectPortraitTop", &csUIManager::rectPortraitTop)
      .Field("rectLandscape", &csUIManager::rectLandscape)
      .Field("rectLandscapeRight", &csUIManager::rectLandscapeRight)
      .Field("rectLandscapeLeft", &csUIManager::rectLandscapeLeft)
      .Field("csUITitle", &csUIManager::csUITitle)
      .Field("csUIMain", &csUIManager::csUIMain)
      .Field("csUISetting", &csUIManager::csUISetting)
      .Field("csUIView", &csUIManager::csUIView)
      .Field("csUIShowPort", &csUIManager::csUIShowPort)
      .Field("csUISharePort", &csUIManager::csUISharePort)
      .Field("csUIShowLand", &csUIManager::csUIShowLand)
      .Field("csUIShareLand", &csUIManager::csUIShareLand)
      .Op("MenuChoice", &csUIManager::MenuChoice)
      .Op("SetLangauge", &csUIManager::SetLangauge);
}

namespace {

// Any other reading is ignored and so keeps its last accepted value, which leaves the layout code
// three cases to handle.
bool Accepted(DeviceOrientation o) {
  return o == DeviceOrientation::Portrait || o == DeviceOrientation::LandscapeLeft ||
         o == DeviceOrientation::LandscapeRight;
}

ScreenOrientation ToScreen(DeviceOrientation o) {
  switch (o) {
    case DeviceOrientation::LandscapeLeft: return ScreenOrientation::LandscapeLeft;
    case DeviceOrientation::LandscapeRight: return ScreenOrientation::LandscapeRight;
    default: return ScreenOrientation::Portrait;
  }
}

}  // namespace

// Scales the pixels outside the safe area to canvas units: canvas 1200, display 2400 and safe
// height 2300 give 0.5 x 100 = 50. The display height must not be zero.
int csUIManager::SafeHeight(float canvasHeight, float displayHeight, float safeHeight) {
  float v = canvasHeight / displayHeight * (displayHeight - safeHeight);
  return std::abs(static_cast<int>(std::trunc(v)));
}

void csUIManager::OnCreate() {
  if (instance) {
    // A scene that carries its own copy of the interface creates a second manager; that copy goes,
    // and the first keeps its state.
    GetEngine()->Destroy(Owner());
    return;
  }
  instance = this;
  Owner()->KeepOnLoad();
}

void csUIManager::OnDestroy() {
  // A duplicate is destroyed too, and must not clear the reference to the manager that stays.
  if (instance.Get() == this) instance.Reset();
}

namespace {

// The stored language index, or 0 when it names no language of the catalogue (a hand edit, or
// a build with more languages): every text of the interface would read as empty otherwise.
std::int32_t StoredLanguage(tvar::ISettingsStore* settings) {
  const std::int32_t stored = settings ? settings->GetInt("Language", 0) : 0;
  const auto* languages = csData::GetLanguageData();
  // Without a language list the index cannot be checked and is returned as stored. With three
  // languages, 0 to 2 pass, while 3 and -1 fall back to 0; the sign is tested before the unsigned
  // cast.
  if (!languages || (stored >= 0 && std::size_t(stored) < languages->size())) return stored;
  tvar::Log::Warning("Language " + std::to_string(stored) + " is not one of the " +
                     std::to_string(languages->size()) + " languages; language 0 is used");
  return 0;
}

}  // namespace

void csUIManager::OnStart() {
  tvar::Engine& engine = *GetEngine();
  auto* display = engine.Service<tvar::IDisplay>();
  auto* settings = engine.Service<tvar::ISettingsStore>();

  // 1. The safe height from the safe area, the display and the root canvas.
  if (display && rectOriginal)
    iSafeHeigt = SafeHeight(rectOriginal->rect().height, static_cast<float>(display->Height()),
                            display->SafeArea().height);
  // 2., 3.
  so = DeviceOrientation::Portrait;
  if (display) display->SetNeverSleep(true);
  // 4. A fresh user choice with the stored language.
  if (csData::instance) {
    // Replaced as a whole before the language is written, since the other order would wipe the
    // language.
    csData::instance->userSetting = Common::UserInfo();
    csData::instance->userSetting.iLanguage = StoredLanguage(settings);
  }
  // 5. Every screen prepares itself and ends hidden.
  csUITitle->Init();
  csUIMain->Init();
  csUISetting->Init();
  csUIView->Init();
  csUIShowPort->Init();
  csUISharePort->Init();
  csUIShowLand->Init();
  csUIShareLand->Init();
  // 6., 7.
  MenuChoice(0);
  SetLangauge();
}

void csUIManager::MenuChoice(int index) {
  tvar::Engine& engine = *GetEngine();
  auto* display = engine.Service<tvar::IDisplay>();
  // Kept because the branches below depend on the screen being left, and iIndex is overwritten at
  // the end.
  const int old = iIndex;
  if (index >= 0 && index <= 3) {
    if (old == 4) engine.LoadScene("Main");
    if (display) {
      display->SetOrientation(ScreenOrientation::Portrait);
      display->SetTargetFrameRate(60);
    }
    switch (index) {
      case 0: csUITitle->Active(); break;
      case 1:
        csUIMain->Active();
        isReset = true;
        break;
      case 2: csUISetting->Active(); break;
      case 3:
        // False when coming back from AR or share, true from any other screen.
        csUIView->Active(old != 4 && old != 5);
        isReset = true;
        break;
    }
  } else if (index == 4) {
    // Coming back from share finds the AR scene still in place, so it is not loaded again.
    if (old != 5) engine.LoadScene("ARDetect");
    if (display) {
      display->SetOrientation(ScreenOrientation::AutoRotation);
      display->SetAutoRotateToPortrait(true);
      display->SetAutoRotateToLandscapeLeft(true);
      display->SetAutoRotateToLandscapeRight(true);
      display->SetAutoRotateToPortraitUpsideDown(false);
    }
    // The index is passed explicitly because iIndex still holds the old screen; 0 would resolve to
    // that one.
    SetOrientationMenu(4);
    // Cleared only after the activation above has used it, so a later turn of the device or a
    // return from share continues instead of starting afresh.
    isReset = false;
  } else if (index == 5) {
    if (display) {
      ScreenOrientation now = display->CurrentOrientation();
      // Only the orientation shown now keeps its auto-rotate setting: opened in portrait, share
      // loses both landscape directions.
      if (now != ScreenOrientation::Portrait) display->SetAutoRotateToPortrait(false);
      if (now != ScreenOrientation::LandscapeLeft) display->SetAutoRotateToLandscapeLeft(false);
      if (now != ScreenOrientation::LandscapeRight) display->SetAutoRotateToLandscapeRight(false);
    }
    SetOrientationMenu(5);
    isReset = false;
  }
  // Stored before SetSafeArea, which reads it. An index outside 0 to 5 is stored too, and OnUpdate
  // then does nothing.
  iIndex = index;
  SetSafeArea();
}

void csUIManager::SetOrientationMenu(int index) {
  if (index == 0) index = iIndex;
  const bool portrait = so == DeviceOrientation::Portrait;
  const bool landscape =
      so == DeviceOrientation::LandscapeLeft || so == DeviceOrientation::LandscapeRight;
  if (index == 5) {
    if (portrait) {
      csUIShareLand->Owner()->SetActive(false);
      csUISharePort->Active();
    } else if (landscape) {
      csUISharePort->Owner()->SetActive(false);
      csUIShareLand->Active();
    }
  } else if (index == 4) {
    if (portrait) {
      csUIShowLand->Owner()->SetActive(false);
      // The instance used before is handed over before csUIShowThis is replaced; it is an empty
      // reference the first time, and this same instance after a return from share without a turn.
      csUIShowPort->Active(isReset, csUIShowThis);
      csUIShowThis = csUIShowPort;
    } else if (landscape) {
      csUIShowPort->Owner()->SetActive(false);
      csUIShowLand->Active(isReset, csUIShowThis);
      csUIShowThis = csUIShowLand;
    }
    if (auto* display = GetEngine()->Service<tvar::IDisplay>(); display && Accepted(so))
      display->SetOrientation(ToScreen(so));
  }
}

void csUIManager::OnUpdate() {
  if (iIndex < 0 || iIndex > 5) return;
  auto* input = GetEngine()->Service<tvar::IInput>();
  if (!input) return;
  DeviceOrientation device = input->GetDeviceOrientation();
  if (!Accepted(device) || device == so) return;
  // Recorded on every screen, though only AR reacts at once: a device turned to landscape on the
  // title makes AR open with its landscape instance.
  so = device;
  if (iIndex == 4) {
    SetOrientationMenu(0);
    SetSafeArea();
  }
}

void csUIManager::SetSafeArea() {
  // Measured once in OnStart and used as the strip's thickness in all three orientations, at the
  // top, right or left.
  const float h = static_cast<float>(iSafeHeigt);
  // Screens 0 to 3 are locked to portrait and shown in portrait, whichever way the device is
  // held (`so` still follows it, for the AR and share screens): frame them for portrait.
  const DeviceOrientation framed = iIndex >= 0 && iIndex <= 3 ? DeviceOrientation::Portrait : so;
  switch (framed) {
    case DeviceOrientation::Portrait:
      rectPortrait->SetOffsetMax({0, -h});
      rectPortraitTop->SetOffsetMin({0, -h});
      rectPortraitTop->Owner()->SetActive(true);
      rectLandscapeRight->Owner()->SetActive(false);
      rectLandscapeLeft->Owner()->SetActive(false);
      break;
    case DeviceOrientation::LandscapeRight:
      rectPortraitTop->Owner()->SetActive(false);
      // Both offsets are written because a direct turn from the other landscape would otherwise
      // leave its inset behind. With h = 50 the maximum x edge moves in by 50 and the right strip
      // becomes 50 wide.
      rectLandscape->SetOffsetMin({0, 0});
      rectLandscape->SetOffsetMax({-h, 0});
      rectLandscapeRight->SetSizeDelta({h, 0});
      rectLandscapeRight->Owner()->SetActive(true);
      rectLandscapeLeft->SetSizeDelta({0, 0});
      rectLandscapeLeft->Owner()->SetActive(false);
      break;
    case DeviceOrientation::LandscapeLeft:
      rectPortraitTop->Owner()->SetActive(false);
      // The mirror case: the minimum x edge moves in and the left strip takes the thickness.
      rectLandscape->SetOffsetMin({h, 0});
      rectLandscape->SetOffsetMax({0, 0});
      rectLandscapeRight->SetSizeDelta({0, 0});
      rectLandscapeRight->Owner()->SetActive(false);
      rectLandscapeLeft->SetSizeDelta({h, 0});
      rectLandscapeLeft->Owner()->SetActive(true);
      break;
    default: break;
  }
}

void csUIManager::SetLangauge() {
  // The message name must match the receivers' spelling exactly.
  Owner()->Broadcast("SetLangaugeText", {}, tvar::BroadcastMode::DontRequireReceiver);
}
