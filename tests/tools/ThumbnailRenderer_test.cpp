// tvar-pack's thumbnails drawn for real: packages built as tvar-pack builds them, loaded by the
// package loader and drawn headless by the renderer (Mesa's llvmpipe without a GPU). Skipped,
// with the reason, when no EGL display can be made.
#include "tools/pack/ThumbnailRenderer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/PngCodec.h"
#include "host/content/PackageParser.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tests/host_render/RenderFixtures.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace tvar::pack {
namespace {

namespace fs = std::filesystem;
using testing::PixelAt;
using testing::Px;

using test::TempDir;

ModelPlan Shipped(const std::string& code) {
  for (ModelPlan& p : test::ShippedPlans())
    if (p.code == code) return p;
  ADD_FAILURE() << "no shipped model " << code;
  return {};
}

// The plan without the templates of one installation type.
ModelPlan Without(ModelPlan plan, Mount mount) {
  std::erase_if(plan.templates, [&](const TemplatePlan& t) { return t.mount == mount; });
  return plan;
}

int Diff(Px a, Px b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Checks what every thumbnail must show: the size asked for, transparent rounded corners, an
// opaque inside; in the middle half, pixels unlike the background beside them in the same row
// (the model: a set on a tall stand covers the least, an eighth or so); and strongly coloured
// pixels, the screen's picture (the body, the stand, the shadows and a black video part are
// all grey).
void ExpectModelInTheMiddle(const Texture& image, int w, int h) {
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  ASSERT_EQ(image.pixels.size(), size_t(w) * size_t(h) * 4);
  EXPECT_EQ(PixelAt(image, 0, 0).a, 0);
  EXPECT_EQ(PixelAt(image, w - 1, h - 1).a, 0);
  EXPECT_EQ(PixelAt(image, w / 2, h / 2).a, 255);
  EXPECT_EQ(PixelAt(image, 2, h / 2).a, 255);
  int differing = 0, middle = 0, coloured = 0;
  for (int y = 0; y < h; ++y) {
    const Px background = PixelAt(image, 2, y);  // the margin beside the model
    for (int x = 0; x < w; ++x) {
      const Px p = PixelAt(image, x, y);
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 80) ++coloured;
      if (x < w / 4 || x >= 3 * w / 4 || y < h / 4 || y >= 3 * h / 4) continue;
      ++middle;
      if (Diff(p, background) > 40) ++differing;
    }
  }
  EXPECT_GT(differing, middle / 8) << differing << " of " << middle;
  EXPECT_GT(coloured, w * h / 32) << coloured << " of " << w * h;
}

ThumbnailRenderer& Shared() {
  static ThumbnailRenderer& r = *new ThumbnailRenderer(*testing::SharedHeadless().renderer);
  return r;
}

TEST(ThumbnailRenderer, DrawsTheModelAtTheRequestedSize) {
  TVAR_REQUIRE_GL();
  struct Case {
    const char* code;
    int w, h;
    const char* drawn;
  } cases[] = {
      {"A9", 460, 300, "65A9_Stand_Prefab"},  // a flagship: its video part stays hidden
      {"QH", 230, 150, "55QH_Wall_Prefab"},
      {"S3", 300, 240, "55S3_Wall_Prefab"},
      {"SP", 200, 260, "43SP_Stand_Prefab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ModelPlan plan = Shipped(c.code);
    ThumbnailResult r = Shared().Render(BuildPackage(plan), PlanThumbnail(plan, c.w, c.h));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.templateName, c.drawn);
    PngDecoded png = DecodePng(r.png);
    ASSERT_TRUE(png) << png.error;
    ExpectModelInTheMiddle(*png.image, c.w, c.h);
  }
}

TEST(ThumbnailRenderer, StandAndWallLookDifferent) {
  TVAR_REQUIRE_GL();
  // S3 offers both types: the same model on its stand and on the wall.
  const ModelPlan plan = Shipped("S3");
  ThumbnailRequest stand = PlanThumbnail(plan, 230, 150);
  std::reverse(stand.templates.begin(), stand.templates.end());
  ThumbnailResult a = Shared().Render(BuildPackage(plan), stand);
  ThumbnailResult b = Shared().Render(BuildPackage(plan), PlanThumbnail(plan, 230, 150));
  ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
  EXPECT_EQ(a.templateName, "55S3_Stand_Prefab");
  EXPECT_EQ(b.templateName, "55S3_Wall_Prefab");
  EXPECT_NE(a.png, b.png);
}

TEST(ThumbnailRenderer, FallsBackToTheOtherTypeWhenTheDefaultIsMissing) {
  TVAR_REQUIRE_GL();
  struct Case {
    const char* code;
    Mount dropped;
    const char* drawn;
  } cases[] = {
      {"A9", Mount::Stand, "65A9_Wall_Prefab"},  // stands by default
      {"S3", Mount::Wall, "55S3_Stand_Prefab"},  // hangs by default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const ModelPlan plan = Without(Shipped(c.code), c.dropped);
    const ThumbnailRequest request = PlanThumbnail(plan, 230, 150);
    ASSERT_EQ(request.templates.size(), 2u);
    host::PackageParseResult parsed = host::ParsePackage(BuildPackage(plan));
    ASSERT_TRUE(parsed.package);
    ASSERT_FALSE(parsed.package->FindTemplate(request.templates[0]));  // the default is gone
    Texture image;
    std::string drawn, error;
    ASSERT_TRUE(Shared().RenderImage(BuildPackage(plan), request, image, drawn, error)) << error;
    EXPECT_EQ(drawn, c.drawn);
    ExpectModelInTheMiddle(image, 230, 150);
  }
}

TEST(ThumbnailRenderer, FailsWithTheReasonInsteadOfDrawingNothing) {
  TVAR_REQUIRE_GL();
  const ModelPlan a9 = Shipped("A9");
  ModelPlan laterSizes = a9;  // neither type at the first size
  std::erase_if(laterSizes.templates, [](const TemplatePlan& t) { return t.inch == 65; });
  const ThumbnailRequest request = PlanThumbnail(a9, 64, 48);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> package;
    ThumbnailRequest request;
    const char* error;
  } cases[] = {
      {"neither template", BuildPackage(laterSizes), request,
       "the package holds none of the templates 65A9_Stand_Prefab, 65A9_Wall_Prefab"},
      {"not a package", {'n', 'o', 't', ' ', 'g', 'l', 'b'}, request, "the package does not load"},
      {"too small", BuildPackage(a9), PlanThumbnail(a9, 8, 8), "the size 8 x 8 is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThumbnailResult r = Shared().Render(c.package, c.request);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.png.empty());
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
}

#ifdef TVAR_PACK_BIN
int RunTool(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<std::string> all{TVAR_PACK_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  for (auto& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TVAR_PACK_BIN, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The tool itself, twice, in two processes: the same bytes every run, and the same bytes as
// the renderer gives in this process for the same package.
TEST(ThumbnailRenderer, TheToolWritesTheSameThumbnailsEveryRun) {
  TVAR_REQUIRE_GL();
  TempDir dir;
  const std::string data = (fs::path(TVAR_ASSETS_DIR) / "data").string();
  for (const char* run : {"1", "2"}) {
    const fs::path log = fs::path(dir.Path()) / (std::string("log") + run);
    ASSERT_EQ(
        RunTool({"--data", data, "--out", (fs::path(dir.Path()) / "pkg").string(), "--thumbnails",
                 (fs::path(dir.Path()) / (std::string("thumbs") + run)).string()},
                log),
        0)
        << [&] {
             const auto bytes = test::ReadFile(log.string());
             return std::string(bytes.begin(), bytes.end());
           }();
  }
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(fs::path(dir.Path()) / "thumbs1"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"A5.png", "A7.png", "A9.png", "M4.png", "M6.png", "M8.png",
                                      "Q7.png", "QH.png", "QJ.png", "S3.png", "S5.png", "SP.png",
                                      "V5.png", "V8.png", "V9.png", "VC7.png", "VT7.png"}));
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const auto first = test::ReadFile((fs::path(dir.Path()) / "thumbs1" / n).string());
    EXPECT_EQ(first, test::ReadFile((fs::path(dir.Path()) / "thumbs2" / n).string()));
    PngDecoded png = DecodePng(first);
    ASSERT_TRUE(png) << png.error;
    ExpectModelInTheMiddle(*png.image, kThumbnailWidth, kThumbnailHeight);
  }
  const ModelPlan qj = Shipped("QJ");
  ThumbnailResult here = Shared().Render(
      test::ReadFile((fs::path(dir.Path()) / "pkg" / "qj").string()), PlanThumbnail(qj));
  ASSERT_TRUE(here.ok()) << here.error;
  EXPECT_EQ(here.png, test::ReadFile((fs::path(dir.Path()) / "thumbs1" / "QJ.png").string()));
}
#endif

}  // namespace
}  // namespace tvar::pack
