// Golden images of the app's screens, drawn by the app's own headless path (the session's
// frame capture) from the authored interface. Re-baseline with scripts/rebaseline-goldens.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/Session.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/ui/Dropdown.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "tests/host_render/GoldenImage.h"
#include "tests/support/AppSession.h"
#include "tests/support/NoFrame.h"

namespace tvar {
namespace {

namespace fs = std::filesystem;

class ScreenGolden : public test::AppSessionTest {
 protected:
  // Starts the app, runs its start-up frame, lets `act` change the screen, runs a frame and
  // compares what the app draws with the golden image `name`.
  void Check(const std::string& name, const std::function<void(csUITitle&)>& act,
             const std::string& permissions = "granted") {
    app::Options o = BaseOptions();
    o.permissions = permissions;
    StartSession(o);
    Engine& engine = session_->GetEngine();
    act(*csUIManager::instance->csUITitle);
    engine.Frame();
    Texture frame;
    std::string why;
    if (!session_->CaptureFrame(frame, &why)) TVAR_NOTHING_TO_DRAW("no frame to compare: " << why);
    EXPECT_TRUE(testing::MatchesGolden(frame, name));
  }
};

TEST_F(ScreenGolden, TitleFirstRunEnglish) {
  Check("title_first_run_en", [](csUITitle&) {});
}

TEST_F(ScreenGolden, TitleFirstRunKorean) {
  Check("title_first_run_ko", [](csUITitle& t) { t.dropdownLanguage->Choose(1); });
}

// The language list open over the first page: a nine-slice frame below the dropdown, the
// current language marked, clear of the button below.
TEST_F(ScreenGolden, TitleLanguageListOpen) {
  Check("title_language_list_en", [](csUITitle& t) { t.dropdownLanguage->Show(); });
}

TEST_F(ScreenGolden, TitleSecondPage) {
  Check("title_second_page_en", [](csUITitle& t) { t.ButtonNextPage(); });
}

TEST_F(ScreenGolden, TitlePermissionPanel) {
  Check(
      "title_permission_panel_en",
      [](csUITitle& t) {
        t.ButtonNextPage();
        t.ButtonInToMain();
      },
      "denied");
}

}  // namespace
}  // namespace tvar
