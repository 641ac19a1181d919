// Golden images of the catalogue and settings screens, drawn by the app's own headless capture
// from the authored interface and the shipped data and thumbnails. Re-baseline with
// TVAR_REBASELINE=1 (scripts/rebaseline-goldens).

#include <functional>

#include "engine/Texture.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/host_render/GoldenImage.h"
#include "tests/support/NoFrame.h"

namespace tvar::test {
namespace {

class CatalogueGolden : public CatalogueTest {
 protected:
  // Starts in `language`, enters the catalogue, lets `act` change the screens, runs two frames
  // and compares what the app draws with the golden image `name`.
  void Check(const std::string& name, int language, const std::function<void()>& act) {
    {
      FileSettingsStore pre(SettingsPath());
      pre.SetInt("Language", language);
    }
    StartInCatalogue();
    act();
    Frames(2);
    Texture frame;
    std::string why;
    if (!session_->CaptureFrame(frame, &why)) TVAR_NOTHING_TO_DRAW("no frame to compare: " << why);
    EXPECT_TRUE(testing::MatchesGolden(frame, name, {}, TVAR_CATALOGUE_GOLDEN_DIR));
  }
};

TEST_F(CatalogueGolden, CatalogueEnglish) {
  Check("catalogue_en", 0, [this] { Main().ButtonHelpClose(); });
}

TEST_F(CatalogueGolden, CatalogueKorean) {
  Check("catalogue_ko", 1, [this] { Main().ButtonHelpClose(); });
}

TEST_F(CatalogueGolden, CatalogueFirstLineWithHelp) {
  Check("catalogue_help_en", 0, [this] {
    Main().ButtonTap(0);
    FinishSlide();
  });
}

TEST_F(CatalogueGolden, CatalogueQuitDialogKorean) {
  Check("catalogue_quit_ko", 1, [this] {
    Main().ButtonHelpClose();
    Main().ButtonTap(3);
    FinishSlide();
    Main().ButtonBack();
  });
}

TEST_F(CatalogueGolden, SettingsEnglish) {
  Check("settings_en", 0, [this] { Main().ButtonSetting(); });
}

TEST_F(CatalogueGolden, SettingsKorean) {
  Check("settings_ko", 0, [this] {
    Main().ButtonSetting();
    Setting().SetLanguage(1);
  });
}

}  // namespace
}  // namespace tvar::test
