// The whole visit as a person makes it, end to end: tvar-pack builds the content packages from
// the tables, the dev server serves them on loopback and collects the choice reports, and
// `tvar --headless` runs a visit scenario (title, catalogue, preview with a real download, AR
// placement, photo, share, close, another size, photo again). Then: two PNGs in the gallery
// album that libpng reads, the first showing the set in the room as its golden image does
// (under a tolerance), the shared Image.png, and the two reports at the server.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/PngCodec.h"
#include "tests/host_render/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "tools/devserver/DevServer.h"

extern char** environ;

namespace tvar::test {
namespace {

namespace fs = std::filesystem;

// Runs a program to its end with the given working folder; its exit code, or -1.
int RunProgram(std::vector<std::string> argv, const std::string& cwd, const std::string& out) {
  std::vector<std::string> words = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" >\"$OUT\" 2>&1",
                                    cwd};
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& w : words)
    args.push_back(w.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"OUT=" + out};
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

class Visit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    dir_ = tmp_.Path();
    ASSERT_EQ(RunProgram({TVAR_PACK_BIN, "--data", std::string(TVAR_ASSETS_DIR) + "/data", "--out",
                          dir_ + "/content"},
                         dir_, dir_ + "/pack.txt"),
              0)
        << Slurp(dir_ + "/pack.txt");
    tools::DevServerOptions so;
    so.contentDir = dir_ + "/content";
    so.reportsFile = dir_ + "/reports.jsonl";
    server_ = std::make_unique<tools::DevServer>(so, [](std::string_view) {});
    ASSERT_TRUE(server_->Start().ok);
  }

  // Runs the scenario; the run's output is part of any failure.
  void RunVisit(const std::string& scenario) {
    const std::string url = server_->BaseUrl();
    const int code = RunProgram(
        {TVAR_BIN, "--headless", "--scenario",
         std::string(TVAR_ASSETS_DIR) + "/scenarios/" + scenario, "--assets", TVAR_ASSETS_DIR,
         "--content-url", url, "--stats-url", url + "/share/upload", "--settings",
         dir_ + "/settings.txt", "--gallery", dir_ + "/Pictures", "--share-dir", dir_ + "/share"},
        dir_, dir_ + "/tvar.txt");
    ASSERT_EQ(code, 0) << Slurp(dir_ + "/tvar.txt");
  }

  std::vector<std::string> Photos() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ + "/Pictures/KESTRAVU", ec))
      names.insert(e.path().string());
    return {names.begin(), names.end()};
  }

  void ExpectVisit(const std::string& golden, int width, int height,
                   const std::vector<std::string>& reports) {
    std::vector<std::string> photos = Photos();
    ASSERT_EQ(photos.size(), 2u) << Slurp(dir_ + "/tvar.txt");
    std::vector<Texture> read;
    for (const std::string& p : photos) {
      SCOPED_TRACE(p);
      EXPECT_EQ(fs::path(p).filename().string().rfind("screenshot_", 0), 0u);
      PngDecoded d = ReadPngFile(p);
      ASSERT_TRUE(d) << d.error;
      EXPECT_EQ(d.image->width, width);
      EXPECT_EQ(d.image->height, height);
      read.push_back(*d.image);
    }
    EXPECT_TRUE(testing::MatchesGolden(read[0], golden, {}, TVAR_SHARE_GOLDEN_DIR));
    EXPECT_FALSE(read[0].pixels == read[1].pixels) << "the second size shows in the second photo";
    PngDecoded shared = ReadPngFile(dir_ + "/share/Image.png");
    ASSERT_TRUE(shared) << shared.error;
    EXPECT_TRUE(shared.image->pixels == read[0].pixels) << "the first photo was shared";
    // The reports went out with the photos; the run ended after both were received or not.
    EXPECT_EQ(Lines(dir_ + "/reports.jsonl"), reports) << Slurp(dir_ + "/tvar.txt");
  }

  TempDir tmp_;
  std::string dir_;
  std::unique_ptr<tools::DevServer> server_;
};

TEST_F(Visit, TheStandSetOnTheFloor) {
  RunVisit("visit.txt");
  ExpectVisit("visit_floor_photo", 1080, 2340,
              {R"({"Model":"QJ","Size":1,"Type":0})", R"({"Model":"QJ","Size":2,"Type":0})"});
}

TEST_F(Visit, TheWallSetInLandscape) {
  RunVisit("visit_wall_landscape.txt");
  ExpectVisit("visit_wall_photo", 2340, 1080,
              {R"({"Model":"QH","Size":0,"Type":1})", R"({"Model":"QH","Size":3,"Type":1})"});
}

}  // namespace
}  // namespace tvar::test
