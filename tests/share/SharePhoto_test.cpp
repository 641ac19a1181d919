// The photo of the room with the set in it, taken the way a shopper takes it: the set placed on
// the floor (or a wall) of the simulated living room, the AR screen's shutter button, the share
// screen's capture, the PNG in the album read back through libpng and compared with its golden
// image; then share, close, another size and a second photo; both choice reports at the dev
// server. Headless, fixed step, the real renderer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/CaptureServices.h"
#include "engine/PngCodec.h"
#include "host/capture/MediaWorker.h"
#include "tests/ar/ArFixture.h"
#include "tests/host_render/GoldenImage.h"
#include "tools/devserver/DevServer.h"

namespace tvar::test {
namespace {

namespace fs = std::filesystem;

class SharePhoto : public ArScreenFixture {
 protected:
  void SetUp() override {
    ArScreenFixture::SetUp();
    fs::create_directories(dir_ / "content");
    tools::DevServerOptions so;
    so.contentDir = (dir_ / "content").string();
    so.reportsFile = (dir_ / "reports.jsonl").string();
    server_ = std::make_unique<tools::DevServer>(so, [](std::string_view) {});
    ASSERT_TRUE(server_->Start().ok);
    app::Options o = BaseOptions();
    o.statsUrl = server_->BaseUrl() + "/share/upload";
    Start(o);
    csData::instance->isFirstShow = false;  // no help panel over the camera view
  }
  void TearDown() override {
    session_.reset();
    server_.reset();
    ArScreenFixture::TearDown();
  }

  std::string Album() const { return (dir_ / "Pictures" / "KESTRAVU").string(); }
  std::vector<std::string> Photos() {
    session_->CaptureHosts()->Worker().Drain();
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Album(), ec))
      names.insert(e.path().string());
    return {names.begin(), names.end()};
  }
  // The reports file once it has n lines: frames with a millisecond of real time each, while
  // the report travels in the background (bounded).
  std::vector<std::string> Reports(size_t n) {
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) {
      lines.clear();
      std::ifstream in(dir_ / "reports.jsonl");
      for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
      if (lines.size() >= n) break;
      E().Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lines;
  }
  // From the south end of the living room, the floor well ahead: the set stands near the
  // north wall, the room around it in the picture.
  void PlaceFarOnFloor() {
    Ar().SetCamera({0, 1.4f, -1.9f}, 0, 22);
    ASSERT_TRUE(WaitPlanes());
    Tap(Centre());
    ASSERT_EQ(Gen()->iState, csGenObject::kStatePlaced);
  }
  // A shopper steps back to have the set and the wall around it in the picture.
  void StepBack() {
    Ar().SetCamera({0, 1.4f, -1.9f}, 0, 2);
    E().RunFrames(2);
  }
  // The shutter of the AR instance shown, as a finger presses it; then the flash's time.
  void TakePhoto(const std::string& show) {
    Tap(CentreOf(show + "/Capture/Shutter"));
    ASSERT_EQ(Manager().iIndex, 5);
    E().RunSeconds(1.0);
  }
  Texture Decoded(const std::string& path) {
    PngDecoded d = ReadPngFile(path);
    EXPECT_TRUE(d) << path << ": " << d.error;
    return d ? *d.image : Texture();
  }

  std::unique_ptr<tools::DevServer> server_;
};

TEST_F(SharePhoto, TheStandSetOnTheFloorTwiceAtTwoSizes) {
  EnterAr("QJ", 0, 2);  // 65 inches on its stand
  PlaceFarOnFloor();
  TakePhoto("UI/Portrait/Show");
  csUIShare& share = *Manager().csUISharePort;
  EXPECT_TRUE(share.objShareSub->ActiveSelf());
  EXPECT_EQ(share.textModel->GetText(), "Aurelin OLED/QJ/65");
  std::vector<std::string> photos = Photos();
  ASSERT_EQ(photos.size(), 1u);
  Texture first = Decoded(photos[0]);
  EXPECT_TRUE(testing::MatchesGolden(first, "photo_floor_qj65", {}, TVAR_SHARE_GOLDEN_DIR));

  Tap(CentreOf("UI/Portrait/Share/ShareSub/Share"));
  session_->CaptureHosts()->Worker().Drain();
  Texture shared = Decoded((dir_ / "share" / "Image.png").string());
  EXPECT_TRUE(shared.pixels == first.pixels);

  Tap(CentreOf("UI/Portrait/Share/ShareSub/Close"));
  ASSERT_EQ(Manager().iIndex, 4);
  EXPECT_TRUE(Port().Owner()->ActiveSelf());
  // 55 inches: button 1 of 65, 55, 48.
  ui::Rect b = Port().listButton[1]->Owner()->GetComponent<ui::UIRect>()->ScreenRect();
  Tap({b.x + b.width * 0.5f, b.y + b.height * 0.5f});
  ASSERT_EQ(User().iChoiceSize, 1);
  TakePhoto("UI/Portrait/Show");
  photos = Photos();
  ASSERT_EQ(photos.size(), 2u);
  Texture second = Decoded(photos[1]);
  ASSERT_EQ(second.width, first.width);
  EXPECT_FALSE(second.pixels == first.pixels) << "the smaller set shows in the second photo";
  EXPECT_EQ(Reports(2), (std::vector<std::string>{R"({"Model":"QJ","Size":2,"Type":0})",
                                                  R"({"Model":"QJ","Size":1,"Type":0})"}));
}

TEST_F(SharePhoto, EachPhotoIsReadIntoTheSpareFrameKeptOnlyWhileTheArSceneIsLoaded) {
  host::FrameCapture& capture = session_->CaptureHosts()->Capture();
  const std::size_t frameBytes = std::size_t{1080} * 2340 * 4;
  session_->CaptureHosts()->Worker().Drain();
  EXPECT_FALSE(capture.SpareReady(frameBytes)) << "none on the catalogue's scene";
  EnterAr("QJ", 0, 2);
  PlaceFarOnFloor();
  session_->CaptureHosts()->Worker().Drain();
  EXPECT_TRUE(capture.SpareReady(frameBytes));
  TakePhoto("UI/Portrait/Show");
  Tap(CentreOf("UI/Portrait/Share/ShareSub/Close"));
  ASSERT_EQ(Manager().iIndex, 4);
  // The next spare is made once the worker has written the first photo; these headless frames
  // are far quicker than a shopper, so the test lets the worker finish.
  session_->CaptureHosts()->Worker().Drain();
  E().Frame();
  session_->CaptureHosts()->Worker().Drain();
  TakePhoto("UI/Portrait/Show");
  EXPECT_EQ(capture.Captures(), 2);
  EXPECT_EQ(capture.CapturesIntoSpare(), 2);
  std::vector<std::string> photos = Photos();
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_TRUE(
      testing::MatchesGolden(Decoded(photos[0]), "photo_floor_qj65", {}, TVAR_SHARE_GOLDEN_DIR));

  // The AR screen's close: the preview, on the "Main" scene, where no photo can be taken.
  Tap(CentreOf("UI/Portrait/Share/ShareSub/Close"));
  ASSERT_EQ(Manager().iIndex, 4);
  Port().ButtonClose();
  E().RunFrames(2);
  ASSERT_EQ(E().ActiveSceneName(), "Main");
  session_->CaptureHosts()->Worker().Drain();
  EXPECT_FALSE(capture.SpareReady(frameBytes)) << "given back";
}

TEST_F(SharePhoto, TheWallSetInLandscape) {
  EnterAr("QH", 1, 0);
  session_->Device().Input().SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  E().RunFrames(2);
  ASSERT_TRUE(Land().Owner()->ActiveSelf());
  PlaceOnWall();
  StepBack();
  TakePhoto("UI/Landscape/Show");
  EXPECT_TRUE(Manager().csUIShareLand->objShareSub->ActiveSelf());
  std::vector<std::string> photos = Photos();
  ASSERT_EQ(photos.size(), 1u);
  Texture photo = Decoded(photos[0]);
  EXPECT_EQ(photo.width, 2340);
  EXPECT_EQ(photo.height, 1080);
  EXPECT_TRUE(testing::MatchesGolden(photo, "photo_wall_qh_landscape", {}, TVAR_SHARE_GOLDEN_DIR));
  EXPECT_EQ(Reports(1), std::vector<std::string>{R"({"Model":"QH","Size":0,"Type":1})"});
}

}  // namespace
}  // namespace tvar::test
