#pragma once
// Fixtures for tests that run the real app headless: a temporary folder for the settings file,
// a session started with the authored assets, and a log capture. Header-only: the tests that
// use it link tvar_app.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Session.h"
#include "engine/Log.h"

namespace tvar::test {

// Every log line written while it lives.
struct LogLines {
  std::vector<std::string> lines;
  ScopedLogCallback cb{
      [this](std::string_view m, std::string_view, LogKind) { lines.emplace_back(m); }};
  int Count(const std::string& exact) const {
    int n = 0;
    for (auto& l : lines) n += l == exact;
    return n;
  }
};

class AppSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEchoToStderr(false);
    dir_ = std::filesystem::temp_directory_path() /
           ("tvar-app-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(::getpid()));
    // The process id keeps runs of the same test from other build trees apart.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    session_.reset();
    Log::SetEchoToStderr(true);
    std::filesystem::remove_all(dir_);
  }

  std::string SettingsPath() const { return (dir_ / "settings.txt").string(); }

  // Headless, the authored assets, the settings file of this test; photos and shared files
  // in this test's folder, never the user's pictures folder.
  app::Options BaseOptions() const {
    app::Options o;
    o.headless = true;
    o.assetsDir = TVAR_ASSETS_DIR;
    o.settings = SettingsPath();
    o.gallery = (dir_ / "Pictures").string();
    o.shareDir = (dir_ / "share").string();
    return o;
  }

  // Replaces the session with one started from `o`, and runs its first frame (the screen
  // controller's start-up). Fails the test when start-up fails.
  void StartSession(const app::Options& o) {
    session_.reset();
    session_ = std::make_unique<app::Session>(o);
    ASSERT_EQ(session_->Start(), 0);
    session_->GetEngine().Frame();
  }

  std::filesystem::path dir_;
  std::unique_ptr<app::Session> session_;
};

}  // namespace tvar::test
