#pragma once
// The catalogue and settings screens on the real interface: the app's own start-up (Session)
// loads the authored scene "Main" headless with the shipped data, or with data made for a case
// (DataVariant), and the tests drive it with the engine's fixed step and the simulated
// device's fingers and back key.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Session.h"
#include "catalogue/csUIButtonContent.h"
#include "catalogue/csUIMain.h"
#include "catalogue/csUIMainMove.h"
#include "catalogue/csUIMainTapButton.h"
#include "catalogue/csUISetting.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/FileSettingsStore.h"
#include "engine/Log.h"
#include "engine/ui/UIRect.h"
#include "flow/csUIManager.h"
#include "flow/csUITitle.h"
#include "platform/Application.h"
#include "sim/SimDevice.h"
#include "tests/support/AssetFolderContext.h"

namespace tvar::test {

inline std::string ReadAsset(const std::string& relative) {
  std::ifstream in(std::string(TVAR_ASSETS_DIR) + "/" + relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> f;
  std::string cur;
  for (char c : line) {
    if (c == ',') {
      f.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  f.push_back(cur);
  return f;
}

inline std::string JoinFields(const std::vector<std::string>& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i)
    s += (i ? "," : "") + f[i];
  return s;
}

// The shipped data with changes, written to a folder that replaces assets/data/ (--data).
class DataVariant {
 public:
  DataVariant()
      : size_(ReadAsset("data/size_table.csv")),
        language_(ReadAsset("data/language_table.csv")),
        catalogue_(ReadAsset("data/catalogue.json")) {}

  // Drops every size-table row of a product line (1 AURELIN ... 4 SELQUA).
  DataVariant& WithoutLine(int line) {
    std::string out;
    std::istringstream in(size_);
    bool header = true;
    for (std::string row; std::getline(in, row);) {
      if (!header && SplitFields(row).at(3) == std::to_string(line)) continue;
      header = false;
      out += row + "\n";
    }
    size_ = out;
    return *this;
  }
  // The catalogue asset lists `n` languages (1 to 3): English, Korean, then "Third", whose
  // language-table column repeats the English text after "3:".
  DataVariant& Languages(int n) {
    std::string out;
    std::istringstream in(language_);
    for (std::string row; std::getline(in, row);) {
      std::vector<std::string> f = SplitFields(row);  // id, key, English, Korean, ""
      std::vector<std::string> g(f.begin(), f.begin() + 2);
      g.push_back(f.at(2));
      if (n >= 2) g.push_back(f.at(3));
      if (n >= 3) g.push_back(f.at(2).empty() ? "" : "3:" + f.at(2));
      g.push_back("");
      out += JoinFields(g) + "\n";
    }
    language_ = out;
    std::string list = "[{\"iUid\": 0, \"sName\": \"English\"}";
    if (n >= 2) list += ", {\"iUid\": 1, \"sName\": \"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\"}";
    if (n >= 3) list += ", {\"iUid\": 2, \"sName\": \"Third\"}";
    list += "]";
    size_t key = catalogue_.find("\"listLanguageData\"");
    size_t open = catalogue_.find('[', key);
    size_t close = catalogue_.find(']', open);
    catalogue_.replace(open, close - open + 1, list);
    return *this;
  }
  // The catalogue asset gives the model no thumbnail image.
  DataVariant& WithoutThumbnail(const std::string& code) {
    std::string from = "\"texThumbnail\": \"thumbnails/" + code + ".png\"";
    size_t at = catalogue_.find(from);
    if (at != std::string::npos) catalogue_.replace(at, from.size(), "\"texThumbnail\": null");
    return *this;
  }
  // Writes the three files; the folder lives as long as this object.
  const std::string& Write() {
    folder_.Write("size_table.csv", size_);
    folder_.Write("language_table.csv", language_);
    folder_.Write("catalogue.json", catalogue_);
    return folder_.Path();
  }

 private:
  std::string size_, language_, catalogue_;
  TempFolder folder_;
};

// Records what the screens ask of the application kind.
class RecordingApplication final : public IApplication {
 public:
  void OpenURL(const std::string& url) override { urls.push_back(url); }
  void Quit() override { ++quits; }
  std::vector<std::string> urls;
  int quits = 0;
};

struct LogLines {
  std::vector<std::string> lines;
  ScopedLogCallback cb{
      [this](std::string_view m, std::string_view, LogKind) { lines.emplace_back(m); }};
  int Count(const std::string& exact) const {
    int n = 0;
    for (auto& l : lines)
      n += l == exact;
    return n;
  }
};

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEchoToStderr(false);
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() /
           ("tvar-catalogue-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    session_.reset();
    Log::SetEchoToStderr(true);
    std::filesystem::remove_all(dir_);
  }

  std::string SettingsPath() const { return (dir_ / "settings.txt").string(); }

  // Starts the app (its first frame runs the controller's start-up: every screen's Init and
  // the title). Another Start replaces the session: a restart on the same settings file.
  void Start(const std::string& dataDir = "", const std::string& webUrl = "") {
    session_.reset();
    app::Options o;
    o.headless = true;
    o.assetsDir = TVAR_ASSETS_DIR;
    o.settings = SettingsPath();
    o.dataDir = dataDir;
    o.webUrl = webUrl;
    session_ = std::make_unique<app::Session>(o);
    ASSERT_EQ(session_->Start(), 0);
    E().Frame();
    ASSERT_TRUE(csUIManager::instance);
  }
  // Starts and enters the catalogue from the title, as its enter button does.
  void StartInCatalogue(const std::string& dataDir = "") {
    Start(dataDir);
    Manager().csUITitle->ButtonInToMain();
    E().Frame();
    ASSERT_EQ(Manager().iIndex, 1);
  }

  Engine& E() { return session_->GetEngine(); }
  csUIManager& Manager() { return *csUIManager::instance; }
  csUIMain& Main() { return *Manager().csUIMain; }
  csUISetting& Setting() { return *Manager().csUISetting; }
  Common::UserInfo& User() { return csData::instance->userSetting; }
  sim::SimInput& Input() { return session_->Device().Input(); }
  void Frames(int n = 1) { E().RunFrames(n); }
  void SetStep(double seconds) { dynamic_cast<FixedClock&>(E().GetClock()).SetStep(seconds); }
  bool Shown(const Ref<SceneObject>& o) { return o && o->ActiveInHierarchy(); }
  bool Shown(SceneObject* o) { return o && o->ActiveInHierarchy(); }

  ui::UIRect& ListRect(int j) { return *Main().listContent.at(static_cast<size_t>(j)).rectList; }
  std::vector<Ref<csUIButtonContent>>& Cards(int j) {
    return Main().listContent.at(static_cast<size_t>(j)).listButtonContent;
  }
  // The model codes of the list filled last, in display order.
  std::vector<std::string> Codes() {
    std::vector<std::string> out;
    for (const Common::ContentInfo* c : Main().listInfo)
      out.push_back(c->sModel);
    return out;
  }
  // How many cards of container j are shown.
  int ShownCards(int j) {
    int n = 0;
    for (auto& c : Cards(j))
      n += c->Owner()->ActiveSelf() ? 1 : 0;
    return n;
  }
  // Runs frames until no slide runs (the no-click overlay is hidden), at most a second.
  void FinishSlide() {
    E().RunUntil([this] { return !Main().objNoClick->ActiveSelf(); }, 120);
  }
  // The selected-look state of every tab: 'A' selected, 'd' unselected.
  std::string TabLooks() {
    std::string s;
    for (auto& t : Main().listTap) {
      bool a = t->objActive->ActiveSelf(), d = t->objDeActive->ActiveSelf();
      s += a && !d ? 'A' : (!a && d ? 'd' : '?');
    }
    return s;
  }

  std::filesystem::path dir_;
  std::unique_ptr<app::Session> session_;
};

}  // namespace tvar::test
