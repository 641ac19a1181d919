#pragma once
// The capture and share screen (screen 5), one instance per orientation. Each activation sends
// the choice report, takes one screenshot of the camera view with the placed model at the end
// of its first frame, saves it to the gallery album "KESTRAVU" as "screenshot_<local time>.png",
// plays the shutter sound and flashes white; at full white the share panel and the picture
// appear under the flash, which then fades. Share hands the picture to the share sheet as
// "Image.png"; close (or the back key) returns to the AR screen as it was.
//
// Hiding the screen stops its frame tasks where they are (a close during the flash leaves the
// flash as it was); the next activation switches the flash and the picture off before its
// capture, so they are never in a photo.

#include <memory>
#include <string>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

class csUIShare : public tvar::Reflected<csUIShare> {
 public:
  static void Describe(tvar::TypeTable<csUIShare>& t);

  // Caption: product line, model code and size, "{0}/{1}/{2}".
  tvar::Ref<tvar::ui::Text> textModel;
  // The captured picture, shown once the flash has peaked (a copy scaled to its size).
  tvar::Ref<tvar::ui::RawImage> rawCapture;
  // White over the whole screen; its alpha is animated.
  tvar::Ref<tvar::ui::Image> imageFlash;
  // Share panel, hidden until the flash has peaked.
  tvar::Ref<tvar::SceneObject> objShareSub;
  // The last captured picture; each capture replaces it (the earlier one is released once
  // nothing shows or encodes it).
  std::shared_ptr<tvar::Texture> texCapture;
  // Empty; nothing reads or changes it.
  std::string sPath;
  // Shutter sound.
  tvar::Ref<tvar::AudioSource> audioCapture;

  // Called once at start-up: hides the screen.
  void Init();
  // Shows the screen, sets the caption, starts the capture (its first step runs here) and sends
  // one choice report.
  void Active();
  void ButtonShare();
  // Hides the screen and returns to the AR screen (screen 4).
  void ButtonClose();
  void OnUpdate() override;

  // "screenshot_yyyy_MM_dd_HH_mm_ss_fff.png" for a local time.
  static std::string ScreenshotName(const tvar::LocalDateTime& t);

  static constexpr const char* kAlbum = "KESTRAVU";
  static constexpr const char* kShareName = "Image.png";

 private:
  // The capture sequence. Belongs to this screen: hiding the screen stops it.
  tvar::FrameTask Capture_Co();
  // Raises the flash (isActive true) at 3.5 per second, or lowers it at 2 per second.
  tvar::FrameTask Flash_Co(bool isActive);
};
