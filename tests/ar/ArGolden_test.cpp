// Golden images of the AR screen as the app draws it headless: the living room from the AR
// camera, the detected planes while scanning, a set placed at true scale on the floor or on
// the wall, in portrait and landscape, and the help and tip panels in both languages.
// Re-baseline with TVAR_REBASELINE=1 (scripts/rebaseline-goldens).

#include <functional>
#include <string>

#include "engine/FileSettingsStore.h"
#include "engine/PngCodec.h"
#include "engine/Texture.h"
#include "tests/ar/ArFixture.h"
#include "tests/host_render/GoldenImage.h"
#include "tests/support/NoFrame.h"

namespace tvar::test {
namespace {

class ArGolden : public ArScreenFixture {
 protected:
  void StartIn(int language, bool landscape) {
    {
      FileSettingsStore pre(SettingsPath());
      pre.SetInt("Language", language);
    }
    Start();
    if (landscape) {
      session_->Device().Input().SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
      E().Frame();
    }
  }
  void Check(const std::string& name) {
    E().RunFrames(2);
    Texture frame;
    std::string why;
    if (!session_->CaptureFrame(frame, &why)) TVAR_NOTHING_TO_DRAW("no frame to compare: " << why);
    EXPECT_TRUE(testing::MatchesGolden(frame, name, {}, TVAR_AR_GOLDEN_DIR));
  }
  void CloseFirstHelp() { Shown().ButtonHelpClose(); }
  // Standing near the south wall: the whole set in view, its stand in the lower half.
  // In landscape the view is lower: the set is put lower in it.
  void PlaceStand(float z = -2.0f, float pitch = 22, float at = 0.45f) {
    PlaceOnFloor({0, 1.4f, z}, pitch, {0.5f, at}, 2);
  }
  // 3.3 m from the north wall at eye height.
  void PlaceWall() { PlaceOnWall({0, 1.35f, -1.2f}); }
};

TEST_F(ArGolden, StandSetOnTheFloorPortrait) {
  StartIn(0, false);
  EnterAr("A7", 0, 1);  // 65 inch on its stand
  CloseFirstHelp();
  PlaceStand();
  Check("ar_stand_floor_portrait");
}

// As the window draws: every frame drawn, the room's looks baked on a worker from the second
// frame and uploaded ahead; the AR screen entered at once, while they may still be baking. The
// frame saved between frames is the one shown, read back, and the same picture as above.
TEST_F(ArGolden, StandSetOnTheFloorPortraitDrawnEveryFrame) {
  app::Options o = BaseOptions();
  o.drawEveryFrame = true;
  Start(o);
  EnterAr("A7", 0, 1);
  CloseFirstHelp();
  PlaceStand();
  E().RunFrames(2);
  if (!session_->CanRender()) TVAR_NOTHING_TO_DRAW("no frame to compare");
  const std::string file = (dir_ / "shown.png").string();
  std::string why;
  ASSERT_TRUE(session_->SaveFrame(file, &why)) << why;
  session_->FinishSaves();
  PngDecoded saved = ReadPngFile(file);
  ASSERT_TRUE(saved) << saved.error;
  EXPECT_TRUE(
      testing::MatchesGolden(*saved.image, "ar_stand_floor_portrait", {}, TVAR_AR_GOLDEN_DIR));
}

TEST_F(ArGolden, StandSetOnTheFloorLandscape) {
  StartIn(0, true);
  EnterAr("A7", 0, 1);
  CloseFirstHelp();
  PlaceStand(-1.5f, 16, 0.3f);
  Check("ar_stand_floor_landscape");
}

TEST_F(ArGolden, WallSetOnTheWallPortrait) {
  StartIn(0, false);
  EnterAr("QH", 1, 1);  // 65 inch for the wall
  CloseFirstHelp();
  PlaceWall();
  Check("ar_wall_portrait");
}

TEST_F(ArGolden, WallSetOnTheWallLandscapeKorean) {
  StartIn(1, true);
  EnterAr("QH", 1, 1);
  CloseFirstHelp();
  PlaceWall();
  Check("ar_wall_landscape_ko");
}

TEST_F(ArGolden, ScanningTheFloorPortrait) {
  StartIn(0, false);
  EnterAr("A7", 0, 1);
  CloseFirstHelp();
  Ar().SetCamera({0, 1.4f, -1.2f}, 0, 38);
  ASSERT_TRUE(WaitPlanes());
  E().RunSeconds(1);
  Check("ar_scan_floor_portrait");
}

TEST_F(ArGolden, HelpForTheStandPortrait) {
  StartIn(0, false);
  EnterAr("A7", 0, 1);
  Check("ar_help_stand_portrait");
}

TEST_F(ArGolden, HelpForTheWallLandscapeKorean) {
  StartIn(1, true);
  EnterAr("QH", 1, 1);
  Check("ar_help_wall_landscape_ko");
}

TEST_F(ArGolden, TipsKoreanPortrait) {
  StartIn(1, false);
  EnterAr("A7", 0, 1);
  CloseFirstHelp();
  Shown().ButtonTip();
  Check("ar_tips_portrait_ko");
}

TEST_F(ArGolden, TipsLandscape) {
  StartIn(0, true);
  EnterAr("A7", 0, 1);
  CloseFirstHelp();
  Shown().ButtonTip();
  Check("ar_tips_landscape");
}

}  // namespace
}  // namespace tvar::test
