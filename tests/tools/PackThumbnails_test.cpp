// tvar-pack's thumbnails without GL: which template each model's picture shows, how the
// command line asks the renderer and where it writes what the renderer drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/PngCodec.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tests/support/TempDir.h"
#include "tools/pack/Packager.h"

namespace tvar::pack {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

std::string DataRoot() {
  return (fs::path(TVAR_ASSETS_DIR) / "data").string();
}

// Calls the tool's entry point as main would, with the program name first. The arguments are taken
// by value because argv needs writable char pointers; they point into args and name, which both
// outlive the call.
int Pack(std::vector<std::string> args, const ThumbnailRendererFactory& factory) {
  std::vector<char*> argv;
  static std::string name = "tvar-pack";
  argv.push_back(name.data());
  for (auto& a : args)
    argv.push_back(a.data());
  return RunPack(int(argv.size()), argv.data(), factory);
}

// A request lists two templates, both at the first offered size: the default installation type,
// then the other as fallback. QJ gives "48QJ_Stand_Prefab" and then "48QJ_Wall_Prefab". The second
// name is listed even for a model that is not offered that way, as QH shows, so a renderer must
// cope with its absence.
TEST(PackThumbnails, AskForTheDefaultTypeAtTheFirstOfferedSizeThenTheOther) {
  std::map<std::string, ModelPlan> plans;
  for (ModelPlan& p : test::ShippedPlans())
    plans[p.code] = p;
  // A repeated code would overwrite its entry in the map and lower this count.
  ASSERT_EQ(plans.size(), 17u);
  struct Case {
    const char* code;
    std::vector<std::string> templates;
  } cases[] = {
      {"A9", {"65A9_Stand_Prefab", "65A9_Wall_Prefab"}},
      {"QH", {"55QH_Wall_Prefab", "55QH_Stand_Prefab"}},  // wall only, wall by default
      {"QJ", {"48QJ_Stand_Prefab", "48QJ_Wall_Prefab"}},  // 48 is the first size
      {"S3", {"55S3_Wall_Prefab", "55S3_Stand_Prefab"}},  // both types, wall by default
      {"V5", {"43V5_Stand_Prefab", "43V5_Wall_Prefab"}},
      {"Q7", {"43Q7_Wall_Prefab", "43Q7_Stand_Prefab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Checked first because operator[] would quietly insert an empty plan for an unknown code.
    ASSERT_TRUE(plans.count(c.code));
    ThumbnailRequest r = PlanThumbnail(plans[c.code], 320, 200);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.templates, c.templates);
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 200);
  }
  // The card's picture size unless asked otherwise.
  ThumbnailRequest card = PlanThumbnail(plans["A9"]);
  EXPECT_EQ(card.width, 460);
  EXPECT_EQ(card.height, 300);
}

// The default type is column 13, counted from zero: in the row below it follows "null". A leading
// blank is tolerated, but other numbers, words and an empty field make the whole read fail.
TEST(PackThumbnails, TheDefaultTypeIsReadFromTheTable) {
  struct Case {
    const char* field;
    bool ok;
    Mount mount;
  } cases[] = {{"0", true, Mount::Stand}, {"1", true, Mount::Wall}, {" 1", true, Mount::Wall},
               {"2", false, {}},          {"wall", false, {}},      {"", false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("field 13: \"") + c.field + "\"");
    std::vector<SizeRow> rows;
    std::string error;
    const std::string table =
        std::string("h\n1,AB,n,1,d,55,1000,200,650,1000,30,600,null,") + c.field + ",10\n";
    ASSERT_EQ(ReadSizeTable(table, "t.csv", rows, error), c.ok);
    if (!c.ok) {
      EXPECT_EQ(error, "t.csv:2: the default installation type is not 0 (stand) or 1 (wall)");
      continue;
    }
    // The second argument offers model AB at 55 inches, matching the row, so exactly one plan
    // results.
    std::vector<ModelPlan> plans = PlanPackages(rows, {{"AB", {55}}});
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].defaultMount, c.mount);
  }
}

// Records what the command line asks for and answers with a small real PNG per model, or
// with an error for one code.
class RecordingRenderer final : public IThumbnailRenderer {
 public:
  // Holds a copy of the package bytes, because the span passed to Render only borrows them.
  struct Call {
    ThumbnailRequest request;
    std::vector<std::uint8_t> package;
  };
  // The calls are kept by reference: the renderer belongs to the command line and is gone when the
  // test checks them, so the vector must live in the test.
  RecordingRenderer(std::vector<Call>& calls, std::string failFor)
      : calls_(calls), failFor_(std::move(failFor)) {}
  ThumbnailResult Render(std::span<const std::uint8_t> package,
                         const ThumbnailRequest& request) override {
    // Recorded before the failure is decided, so a refused model counts as a call too.
    calls_.push_back({request, {package.begin(), package.end()}});
    ThumbnailResult r;
    if (request.code == failFor_) {
      r.error = "cannot draw this one";
      return r;
    }
    Texture image(request.width, request.height);
    // The size already includes this call, so the first model gets 1, the second 2, and so on,
    // which makes the pictures differ.
    image.pixels[0] = static_cast<std::uint8_t>(calls_.size());  // one image per model
    r.png = EncodePng(image).bytes;
    r.templateName = request.templates.at(0);
    return r;
  }

 private:
  std::vector<Call>& calls_;
  std::string failFor_;
};

// The factory borrows calls and made, which must outlive it, but copies failFor. Made counts how
// often a renderer was asked for.
ThumbnailRendererFactory Recorder(std::vector<RecordingRenderer::Call>& calls,
                                  const std::string& failFor = {}, int* made = nullptr) {
  return [&calls, failFor, made](std::string&) -> std::unique_ptr<IThumbnailRenderer> {
    if (made) ++*made;
    return std::make_unique<RecordingRenderer>(calls, failFor);
  };
}

TEST(PackThumbnails, TheCommandLineDrawsEveryPackageItWroteAndWritesCodeDotPng) {
  TempDir out, thumbs;
  std::vector<RecordingRenderer::Call> calls;
  ASSERT_EQ(Pack({"--data", DataRoot(), "--out", out.Path(), "--thumbnails", thumbs.Path(),
                  "--thumbnail-size", "230x150"},
                 Recorder(calls)),
            0);
  ASSERT_EQ(calls.size(), 17u);
  for (const auto& call : calls) {
    const std::string code = call.request.code;
    SCOPED_TRACE(code);
    EXPECT_EQ(call.request.width, 230);
    EXPECT_EQ(call.request.height, 150);
    // A package file is named by the code in lower case with no extension, while the picture keeps
    // the code as it is: "a9" beside "A9.png".
    std::string lower = code;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // The renderer draws exactly the package that was written.
    EXPECT_EQ(call.package, test::ReadFile((fs::path(out.Path()) / lower).string()));
    PngDecoded png = ReadPngFile((fs::path(thumbs.Path()) / (code + ".png")).string());
    ASSERT_TRUE(png) << png.error;
    EXPECT_EQ(png.image->width, 230);
    EXPECT_EQ(png.image->height, 150);
  }
  // Nothing else in the folder (no temporary files left behind).
  EXPECT_EQ(std::distance(fs::directory_iterator(thumbs.Path()), fs::directory_iterator()), 17);
}

// Plain packing must work on a machine that cannot draw, so the factory may not even be called.
TEST(PackThumbnails, WithoutTheOptionNoRendererIsMade) {
  TempDir out;
  std::vector<RecordingRenderer::Call> calls;
  int made = 0;
  EXPECT_EQ(Pack({"--data", DataRoot(), "--out", out.Path()}, Recorder(calls, {}, &made)), 0);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(fs::exists(fs::path(out.Path()) / "a9"));
}

// The exit code tells the failures apart: 1 when drawing fails or no renderer can be had, 2 when
// the arguments are wrong.
TEST(PackThumbnails, FailuresAreReportedNotWrittenAsSuccess) {
  std::vector<RecordingRenderer::Call> calls;
  {
    SCOPED_TRACE("a model that cannot be drawn");
    TempDir out, thumbs;
    EXPECT_EQ(Pack({"--data", DataRoot(), "--out", out.Path(), "--thumbnails", thumbs.Path(),
                    "--thumbnail-size", "32x32"},
                   Recorder(calls, "QH")),
              1);
    // The failed model leaves no file, neither an empty nor a partial one.
    EXPECT_FALSE(fs::exists(fs::path(thumbs.Path()) / "QH.png"));
  }
  {
    SCOPED_TRACE("no renderer: nothing is written");
    TempDir out, thumbs;
    ThumbnailRendererFactory none = [](std::string& error) -> std::unique_ptr<IThumbnailRenderer> {
      error = "no display";
      return nullptr;
    };
    // The folders "p" and "t" do not exist beforehand, so their absence afterwards proves that the
    // renderer is asked for before anything is created.
    EXPECT_EQ(Pack({"--data", DataRoot(), "--out", (fs::path(out.Path()) / "p").string(),
                    "--thumbnails", (fs::path(thumbs.Path()) / "t").string()},
                   none),
              1);
    // Here the factory itself is empty. Calling an empty std::function throws, so the tool has to
    // test it first and return 1 as well.
    EXPECT_EQ(Pack({"--data", DataRoot(), "--out", (fs::path(out.Path()) / "p").string(),
                    "--thumbnails", (fs::path(thumbs.Path()) / "t").string()},
                   {}),
              1);
    EXPECT_FALSE(fs::exists(fs::path(out.Path()) / "p"));
    EXPECT_FALSE(fs::exists(fs::path(thumbs.Path()) / "t"));
  }
  {
    SCOPED_TRACE("bad usage");
    TempDir out, thumbs;
    const std::string o = out.Path(), t = thumbs.Path();
    // In turn: a size without a thumbnail folder, a size with one number, one too small, one too
    // large, and an option without its value.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--data", DataRoot(), "--out", o, "--thumbnail-size", "230x150"},  // no folder
             {"--data", DataRoot(), "--out", o, "--thumbnails", t, "--thumbnail-size", "230"},
             {"--data", DataRoot(), "--out", o, "--thumbnails", t, "--thumbnail-size", "8x8"},
             {"--data", DataRoot(), "--out", o, "--thumbnails", t, "--thumbnail-size", "5000x300"},
             {"--data", DataRoot(), "--out", o, "--thumbnails"}}) {
      SCOPED_TRACE(args.back());
      calls.clear();
      EXPECT_EQ(Pack(args, Recorder(calls)), 2);
      // The arguments are judged before any drawing starts.
      EXPECT_TRUE(calls.empty());
    }
  }
}

// Codes become file names. With "../AB" the picture meant for "t" would land one level up as
// "AB.png", and the package meant for "p" as "ab"; the last two checks look in just those places.
TEST(PackThumbnails, ModelCodesThatAreNotPlainNamesAreRefused) {
  TempDir data, out;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Pack reads it.
  std::ofstream(fs::path(data.Path()) / "size_table.csv")
      << "h\n1,../AB,n,1,d,55,1000,200,650,1000,30,600,null,0,10\n";
  // The catalogue offers the same code and size as the table, so the two agree and the code itself
  // is what gets refused.
  std::ofstream(fs::path(data.Path()) / "catalogue.json")
      << R"({"listContentThumnail": [{"sModel": "../AB", "listSize": [55]}]})";
  std::vector<RecordingRenderer::Call> calls;
  EXPECT_EQ(Pack({"--data", data.Path(), "--out", (fs::path(out.Path()) / "p").string(),
                  "--thumbnails", (fs::path(out.Path()) / "t").string()},
                 Recorder(calls)),
            2);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(fs::exists(fs::path(out.Path()) / "AB.png"));
  EXPECT_FALSE(fs::exists(fs::path(out.Path()) / "ab"));
}

}  // namespace
}  // namespace tvar::pack
