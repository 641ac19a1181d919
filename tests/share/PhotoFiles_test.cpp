// Photo files on a real file system: a save never replaces a photo (two in the same
// millisecond both stay, also from two threads at once), a refused folder and a full disk (a
// file-size limit in a child process) lose no earlier photo and leave no temporary file, and
// the share file is replaced whole.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/PhotoFiles.h"
#include "tests/support/TempDir.h"

namespace tvar::host {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

std::vector<std::uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.insert(e.path().filename().string());
  return names;
}

const std::string kName = "screenshot_2026_12_23_21_05_09_042.png";

TEST(PhotoFiles, ASecondPhotoOfTheSameNameGetsANumberAndBothStay) {
  test::TempDir tmp;
  const std::string album = tmp.Path() + "/Pictures/KESTRAVU";  // made on the first save
  const auto a = Bytes(1000, 1), b = Bytes(2000, 2), c = Bytes(10, 3);
  FileWriteResult ra = SaveWithoutReplacing(album, kName, a);
  FileWriteResult rb = SaveWithoutReplacing(album, kName, b);
  FileWriteResult rc = SaveWithoutReplacing(album, kName, c);
  ASSERT_TRUE(ra.ok && rb.ok && rc.ok) << ra.error << rb.error << rc.error;
  EXPECT_EQ(ra.path, album + "/" + kName);
  EXPECT_EQ(rb.path, album + "/screenshot_2026_12_23_21_05_09_042-2.png");
  EXPECT_EQ(rc.path, album + "/screenshot_2026_12_23_21_05_09_042-3.png");
  EXPECT_EQ(Read(ra.path), a);
  EXPECT_EQ(Read(rb.path), b);
  EXPECT_EQ(Read(rc.path), c);
  EXPECT_EQ(Names(album).size(), 3u) << "no temporary file is left";
}

TEST(PhotoFiles, SaversAtTheSameMomentNeverShareAName) {
  test::TempDir tmp;
  constexpr int kThreads = 8;
  std::vector<FileWriteResult> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      results[i] =
          SaveWithoutReplacing(tmp.Path(), kName, Bytes(5000, static_cast<std::uint8_t>(i)));
    });
  for (auto& t : threads)
    t.join();
  std::set<std::string> paths;
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i].ok) << results[i].error;
    paths.insert(results[i].path);
    EXPECT_EQ(Read(results[i].path), Bytes(5000, static_cast<std::uint8_t>(i)));
  }
  EXPECT_EQ(paths.size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(Names(tmp.Path()).size(), static_cast<size_t>(kThreads));
}

TEST(PhotoFiles, ARefusedFolderIsAnErrorThatKeepsEarlierPhotos) {
  test::TempDir tmp;
  const std::string album = tmp.Path() + "/KESTRAVU";
  ASSERT_TRUE(SaveWithoutReplacing(album, kName, Bytes(100, 9)).ok);
  struct Case {
    const char* name;
    std::string dir;
  } cases[] = {
      // A file where the album's folder should be (or one of its parents).
      {"a file in the folder's place", tmp.Write("blocked", "x")},
      {"a file in a parent's place", tmp.Path() + "/blocked/KESTRAVU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileWriteResult r = SaveWithoutReplacing(c.dir, "screenshot_2.png", Bytes(100, 1));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.dir.substr(0, c.dir.find("/KESTRAVU"))), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
  }
  if (::geteuid() != 0) {
    // A folder the user may not write into (root may write anywhere, so only as a user).
    const std::string locked = tmp.Path() + "/locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    FileWriteResult r = SaveWithoutReplacing(locked, kName, Bytes(100, 1));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Permission denied"), std::string::npos) << r.error;
    fs::permissions(locked, fs::perms::owner_all);
  }
  EXPECT_EQ(Names(album), std::set<std::string>{kName});
  EXPECT_EQ(Read(album + "/" + kName), Bytes(100, 9));
}

TEST(PhotoFiles, NamesThatAreNotOnePlainFileNameAreRefused) {
  test::TempDir tmp;
  for (const char* name : {"", ".", "..", "../escape.png", "a/b.png", ".hidden.png", "/abs.png"}) {
    SCOPED_TRACE(name);
    FileWriteResult r = SaveWithoutReplacing(tmp.Path(), name, Bytes(10, 1));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(WriteReplacing(tmp.Path(), name, Bytes(10, 1)).ok);
  }
  EXPECT_TRUE(Names(tmp.Path()).empty());
  EXPECT_FALSE(fs::exists(fs::path(tmp.Path()).parent_path() / "escape.png"));
  EXPECT_TRUE(IsPlainFileName(kName));
  EXPECT_TRUE(IsPlainFileName("Image.png"));
}

// The child process saves under a file-size limit, as on a full disk, and reports what it saw
// through its exit code: 0 the save failed cleanly with EFBIG named, 1 it did not fail, 2 the
// error did not say why.
int SaveInChildWithSizeLimit(const std::string& dir, size_t bytes, rlim_t limit) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    FileWriteResult r = SaveWithoutReplacing(dir, kName, Bytes(bytes, 5));
    if (r.ok) ::_exit(1);
    ::_exit(r.error.find("File too large") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(PhotoFiles, AFullDiskRemovesTheTemporaryFileAndKeepsEarlierPhotos) {
  test::TempDir tmp;
  ASSERT_TRUE(SaveWithoutReplacing(tmp.Path(), kName, Bytes(300, 4)).ok);
  EXPECT_EQ(SaveInChildWithSizeLimit(tmp.Path(), 64 * 1024, 4096), 0);
  EXPECT_EQ(Names(tmp.Path()), std::set<std::string>{kName});
  EXPECT_EQ(Read(tmp.Path() + "/" + kName), Bytes(300, 4));
  // And the next save, with room again, goes on as usual.
  FileWriteResult next = SaveWithoutReplacing(tmp.Path(), kName, Bytes(64 * 1024, 6));
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_EQ(Read(next.path), Bytes(64 * 1024, 6));
}

TEST(PhotoFiles, TheShareFileIsReplacedWhole) {
  test::TempDir tmp;
  const std::string dir = tmp.Path() + "/share";
  FileWriteResult first = WriteReplacing(dir, "Image.png", Bytes(5000, 1));
  FileWriteResult second = WriteReplacing(dir, "Image.png", Bytes(70, 2));
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.path, second.path);
  EXPECT_EQ(Read(second.path), Bytes(70, 2));
  EXPECT_EQ(Names(dir), std::set<std::string>{"Image.png"});
}

}  // namespace
}  // namespace tvar::host
