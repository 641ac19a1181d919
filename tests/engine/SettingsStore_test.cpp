#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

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
  for (auto& e : fs::directory_iterator(fs::path(path_).parent_path()))
    files += e.is_regular_file();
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
      {"value flipped",
       [&] {
         std::string t = good;
         t[t.find("Language=1") + 9] = '7';
         return t;
       }()},
      {"garbage", std::string("\x00\xff\x13garbage\n", 12)},
      {"empty", ""},
      {"line dropped",
       [&] {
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
    s->Flush();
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
  s.Flush();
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

// A file written by hand has no header and no check line: each line is still checked, and
// one log line says how it was read. The next write gives it the app's own form.
TEST_F(SettingsStoreTest, AHandWrittenFileIsReadLineByLine) {
  using Values = std::map<std::string, int>;
  struct Case {
    const char* name;
    std::string text;
    Values values;  // empty: unreadable, read as empty
  } cases[] = {
      {"plain", "Language=1\nFIRST=1\n", {{"Language", 1}, {"FIRST", 1}}},
      {"comments, blanks, spaces, CRLF, no final line feed",
       "# chosen on the shop floor\r\n\r\n  Language = 1\t\r\nFIRST=-3",
       {{"Language", 1}, {"FIRST", -3}}},
      {"a later line wins", "Language=1\nLanguage=0\n", {{"Language", 0}}},
      {"not a number", "Language=one\nFIRST=1\n", {}},
      {"no value", "Language=\n", {}},
      {"no key", "=1\n", {}},
      {"no equals sign", "Language 1\n", {}},
      {"a number too large", "Language=99999999999\n", {}},
      // A check line that does not match keeps the file corrupt, hand-written or not.
      {"a wrong check line", "Language=1\nend 1 00000000\n", {}},
  };
  fs::create_directories(fs::path(path_).parent_path());
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.text);
    std::unique_ptr<FileSettingsStore> s;
    EXPECT_EQ(CountLogLines([&] { s = std::make_unique<FileSettingsStore>(path_); }), 1);
    Values got;
    for (const char* key : {"Language", "FIRST"})
      if (s->HasKey(key)) got[key] = s->GetInt(key);
    EXPECT_EQ(got, c.values);
    s->SetInt("Extra", 2);
    s->Flush();
    EXPECT_EQ(ReadFile().rfind("tvar-settings 1\n", 0), 0u);
    FileSettingsStore reread(path_);
    EXPECT_EQ(reread.GetInt("Extra"), 2);
    EXPECT_EQ(reread.GetInt("Language", -1),
              c.values.count("Language") ? c.values["Language"] : -1);
  }
}

// A FIFO would block start-up and a device would read without end: only regular files are
// read, up to a size limit, and nothing is written over what is not a regular file.
TEST_F(SettingsStoreTest, OnlyASmallRegularFileIsReadOrReplaced) {
  fs::create_directories(fs::path(path_).parent_path());
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* logPart;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", path_); }, "not a regular file"},
      {"a file over the size limit",
       [&] { WriteFile(std::string(FileSettingsStore::kMaxFileBytes + 1, '#')); }, "larger than"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    c.make();
    std::vector<std::string> lines;
    {
      ScopedLogCallback cb(
          [&](std::string_view m, std::string_view, LogKind) { lines.emplace_back(m); });
      FileSettingsStore s(path_);
      EXPECT_FALSE(s.HasKey("Language"));
      s.SetInt("Language", 1);
      s.SetInt("Language", 2);
      EXPECT_EQ(s.GetInt("Language"), 2);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(c.logPart), std::string::npos) << lines[0];
  }
  // Neither the FIFO nor the device was replaced by a regular file.
  fs::remove(path_);
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  FileSettingsStore(path_).SetInt("Language", 1);
  EXPECT_TRUE(fs::is_fifo(path_));
  fs::remove(path_);
  fs::create_symlink("/dev/null", path_);
  FileSettingsStore(path_).SetInt("Language", 1);
  EXPECT_TRUE(fs::is_symlink(path_));
}

TEST_F(SettingsStoreTest, WritesKeepTheModeFollowLinksAndLeaveReadOnlyFilesAlone) {
  fs::create_directories(fs::path(path_).parent_path());
  for (fs::perms mode : {fs::perms(0600), fs::perms(0640)}) {
    SCOPED_TRACE(int(mode));
    WriteFile("Language=0\n");
    fs::permissions(path_, mode);
    FileSettingsStore(path_).SetInt("Language", 1);
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, mode);
    EXPECT_EQ(FileSettingsStore(path_).GetInt("Language"), 1);
  }

  // Read-only: not written, one log line however many writes, the values kept in memory.
  WriteFile("Language=0\n");
  fs::permissions(path_, fs::perms(0444));
  {
    int errors = 0;
    ScopedLogCallback cb([&](std::string_view m, std::string_view, LogKind k) {
      errors += k == LogKind::Error && m.find("read-only") != std::string_view::npos;
    });
    FileSettingsStore s(path_);
    s.SetInt("Language", 1);
    s.SetInt("FIRST", 1);
    EXPECT_FALSE(s.LastWriteOk());
    EXPECT_EQ(s.GetInt("Language"), 1);
    EXPECT_EQ(errors, 1);
  }
  EXPECT_EQ(ReadFile(), "Language=0\n");
  fs::permissions(path_, fs::perms(0600));

  // A symbolic link stays a link; the file it names gets the values.
  const fs::path real = dir_ / "real-settings.txt";
  fs::remove(path_);
  fs::create_symlink(real, path_);
  FileSettingsStore(path_).SetInt("Language", 1);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(FileSettingsStore(real.string()).GetInt("Language"), 1);
  EXPECT_EQ(FileSettingsStore(path_).GetInt("Language"), 1);
}

// The temporary file is made exclusively under a name nobody can plant beforehand: a link at
// the old predictable name ("<file>.tmp-<pid>") is neither followed nor replaced.
TEST_F(SettingsStoreTest, TheTemporaryFileIsExclusive) {
  fs::create_directories(fs::path(path_).parent_path());
  const fs::path victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep me";
  const fs::path planted = path_ + ".tmp-" + std::to_string(::getpid());
  fs::create_symlink(victim, planted);
  FileSettingsStore s(path_);
  s.SetInt("Language", 1);
  EXPECT_TRUE(s.LastWriteOk());
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep me");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_EQ(FileSettingsStore(path_).GetInt("Language"), 1);
}

// Writes happen on the store's writer thread: a burst of changes ends with the newest values on
// disk once flushed, and the writer's failures reach the log on the thread that asks for them
// (the frame thread's Poll), never on the writer's own thread.
TEST_F(SettingsStoreTest, WritesBehindCollapseToTheNewestAndLogOnTheCallersThread) {
  {
    FileSettingsStore s(path_);
    for (int i = 0; i < 50; ++i)
      s.SetInt("Count", i);
    s.SetInt("Language", 1);
    s.Flush();
    FileSettingsStore reread(path_);
    EXPECT_EQ(reread.GetInt("Count"), 49);
    EXPECT_EQ(reread.GetInt("Language"), 1);
  }
  fs::remove(path_);
  fs::create_directories(path_);  // a folder in the file's place: every write is refused
  std::vector<std::thread::id> threads;
  ScopedLogCallback cb([&](std::string_view m, std::string_view, LogKind k) {
    if (k == LogKind::Error && m.find("not written") != std::string_view::npos)
      threads.push_back(std::this_thread::get_id());
  });
  {
    FileSettingsStore s(path_);
    s.SetInt("Language", 1);
    s.Flush();
    ASSERT_EQ(threads.size(), 1u) << "flushed, the refusal is logged";
  }
  FileSettingsStore(path_).SetInt("Language", 2);  // the destructor raises the line
  ASSERT_EQ(threads.size(), 2u);
  for (auto id : threads)
    EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace tvar
