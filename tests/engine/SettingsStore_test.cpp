#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/FileSettingsStore.h"
#include "engine/Log.h"

namespace tvar {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tvar-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "sub" / "settings.txt").string();
    Log::SetEchoToStderr(false);
  }
  void TearDown() override {
    Log::SetEchoToStderr(true);
    fs::remove_all(dir_);
  }
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& text) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }
  int CountLogLines(std::function<void()> fn) {
    int n = 0;
    ScopedLogCallback cb([&](std::string_view m, std::string_view, LogKind) {
      if (m.find("settings") != std::string_view::npos) ++n;
    });
    fn();
    return n;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsStoreTest, ValuesSurviveAReopen) {
  {
    FileSettingsStore s(path_);
    EXPECT_FALSE(s.HasKey("Language"));
    EXPECT_EQ(s.GetInt("Language"), 0);
    EXPECT_EQ(s.GetInt("Language", 7), 7);
    s.SetInt("Language", 1);
    s.SetInt("FIRST", 1);
    s.SetInt("Neg", -42);
    EXPECT_TRUE(s.LastWriteOk());
  }
  FileSettingsStore again(path_);
  EXPECT_EQ(again.GetInt("Language"), 1);
  EXPECT_EQ(again.GetInt("FIRST"), 1);
  EXPECT_EQ(again.GetInt("Neg"), -42);
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : fs::directory_iterator(fs::path(path_).parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SettingsStoreTest, TornOrCorruptFileReadsAsEmptyWithOneLogLineAndIsReplacedWhole) {
  {
    FileSettingsStore s(path_);
    s.SetInt("Language", 1);
    s.SetInt("FIRST", 1);
  }
  const std::string good = ReadFile();
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"last byte missing", good.substr(0, good.size() - 1)},
      {"value flipped", [&] {
         std::string t = good;
         t[t.find("Language=1") + 9] = '7';
         return t;
       }()},
      {"garbage", std::string("\x00\xff\x13garbage\n", 12)},
      {"empty", ""},
      {"line dropped", [&] {
         std::string t = good;
         size_t p = t.find("FIRST=1\n");
         return t.erase(p, 8);
       }()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.text);
    std::unique_ptr<FileSettingsStore> s;
    EXPECT_EQ(CountLogLines([&] { s = std::make_unique<FileSettingsStore>(path_); }), 1);
    EXPECT_FALSE(s->HasKey("Language"));
    EXPECT_FALSE(s->HasKey("FIRST"));
    s->SetInt("Language", 3);
    FileSettingsStore reread(path_);
    EXPECT_EQ(reread.GetInt("Language"), 3);
    EXPECT_FALSE(reread.HasKey("FIRST"));
  }
}

TEST_F(SettingsStoreTest, MissingFileIsEmptyAndUnstorableKeysAreRefused) {
  FileSettingsStore s(path_);
  EXPECT_FALSE(fs::exists(path_));
  for (const char* bad : {"", "a=b", "line\nbreak"}) {
    SCOPED_TRACE(bad);
    s.SetInt(bad, 1);
    EXPECT_FALSE(s.HasKey(bad));
  }
  s.SetInt("ok", 5);
  EXPECT_EQ(FileSettingsStore(path_).GetInt("ok"), 5);
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheValueInMemoryAndTheOldFileIntact) {
  // A folder where the file should be: the rename over it fails, even for root.
  fs::create_directories(path_);
  FileSettingsStore s(path_);
  s.SetInt("Language", 1);
  EXPECT_FALSE(s.LastWriteOk());
  EXPECT_EQ(s.GetInt("Language"), 1);
  EXPECT_TRUE(fs::is_directory(path_));
  int leftovers = 0;
  for (auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
    leftovers += e.path().filename().string().find(".tmp-") != std::string::npos;
  EXPECT_EQ(leftovers, 0) << "temporary file left behind";
}

}  // namespace
}  // namespace tvar
