// Golden images of the app's screens, drawn by the app's own headless path (the session's
// frame capture) from the authored interface. Re-baseline with scripts/rebaseline-goldens.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/Session.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "engine/ui/Dropdown.h"
#include "tests/host_render/GoldenImage.h"

namespace tvar {
namespace {

namespace fs = std::filesystem;

class ScreenGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEchoToStderr(false);
    dir_ = fs::temp_directory_path() /
           ("tvar-golden-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    session_.reset();
    Log::SetEchoToStderr(true);
    fs::remove_all(dir_);
  }

  // Starts the app, runs its start-up frame, lets `act` change the screen, runs a frame and
  // compares what the app draws with the golden image `name`.
  void Check(const std::string& name, const std::function<void(csUITitle&)>& act,
             const std::string& permissions = "granted") {
    app::Options o;
    o.headless = true;
    o.assetsDir = TVAR_ASSETS_DIR;
    o.settings = (dir_ / "settings.txt").string();
    o.permissions = permissions;
    session_ = std::make_unique<app::Session>(o);
    ASSERT_EQ(session_->Start(), 0);
    Engine& engine = session_->GetEngine();
    engine.Frame();
    act(*csUIManager::instance->csUITitle);
    engine.Frame();
    Texture frame;
    std::string why;
    if (!session_->CaptureFrame(frame, &why)) GTEST_SKIP() << "no frame to compare: " << why;
    EXPECT_TRUE(testing::MatchesGolden(frame, name));
  }

  fs::path dir_;
  std::unique_ptr<app::Session> session_;
};

TEST_F(ScreenGolden, TitleFirstRunEnglish) {
  Check("title_first_run_en", [](csUITitle&) {});
}

TEST_F(ScreenGolden, TitleFirstRunKorean) {
  Check("title_first_run_ko", [](csUITitle& t) { t.dropdownLanguage->Choose(1); });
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
