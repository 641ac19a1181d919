// The share screen on the real app, headless: the authored screens of both orientations, the
// real renderer's frame, the libdeflate writer on the capture worker, a gallery and a share
// folder in a temporary folder, the choice report to the dev server on loopback. The screen is
// opened the way the AR screen's screenshot button does (MenuChoice(5)); time is the engine's
// fixed step.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/CaptureServices.h"
#include "app/Session.h"
#include "ar/csUIShow.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/PngCodec.h"
#include "flow/csUIManager.h"
#include "host/capture/FolderShareSheet.h"
#include "host/capture/MediaWorker.h"
#include "host/media/SilentAudioOutput.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "share/csUIShare.h"
#include "sim/SimDevice.h"
#include "tests/support/AppSession.h"
#include "tests/support/FrozenLocalClock.h"
#include "tools/devserver/DevServer.h"
#include "tools/httpserver/HttpServer.h"

namespace tvar::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

class ShareScreen : public AppSessionTest {
 protected:
  void SetUp() override {
    AppSessionTest::SetUp();
    fs::create_directories(dir_ / "content");
    tools::DevServerOptions so;
    so.contentDir = (dir_ / "content").string();
    so.reportsFile = ReportsFile();
    server_ = std::make_unique<tools::DevServer>(so, [](std::string_view) {});
    ASSERT_TRUE(server_->Start().ok);
  }
  void TearDown() override {
    session_.reset();
    server_.reset();
    AppSessionTest::TearDown();
  }

  std::string Gallery() const { return (dir_ / "Pictures").string(); }
  std::string Album() const { return Gallery() + "/KESTRAVU"; }
  std::string ShareDir() const { return (dir_ / "share").string(); }
  std::string ReportsFile() const { return (dir_ / "reports.jsonl").string(); }

  app::Options Options() const {
    app::Options o = BaseOptions();
    o.gallery = Gallery();
    o.shareDir = ShareDir();
    o.statsUrl = server_->BaseUrl() + "/share/upload";
    return o;
  }

  // Starts the app with the choice the AR screen would have left.
  void Start(app::Options o, const std::string& model = "QJ", int size = 2, int type = 0) {
    StartSession(o);
    auto& user = csData::instance->userSetting;
    user.sChoiceModel = model;
    user.iChoiceSize = size;
    user.iChoiceInstallType = type;
  }
  void Start() { Start(Options()); }

  Engine& E() { return session_->GetEngine(); }
  app::CaptureServices& Hosts() { return *session_->CaptureHosts(); }
  csUIShare& Port() { return *csUIManager::instance->csUISharePort; }
  csUIShare& Land() { return *csUIManager::instance->csUIShareLand; }
  void SetStep(double s) { static_cast<FixedClock&>(E().GetClock()).SetStep(s); }

  // The screenshot button's way in: the AR screen hides itself, then asks for screen 5.
  void OpenShare() {
    csUIManager::instance->csUIShowPort->Owner()->SetActive(false);
    csUIManager::instance->csUIShowLand->Owner()->SetActive(false);
    csUIManager::instance->MenuChoice(5);
  }
  // The photos in the album once the worker has written them (and its lines are logged).
  std::set<std::string> Photos() {
    Hosts().Worker().Drain();
    Hosts().Worker().PumpNotes();
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Album(), ec))
      names.insert(e.path().filename().string());
    return names;
  }
  // Frames, each with a millisecond of real time, until the collector has n reports.
  std::vector<std::string> WaitForReports(size_t n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> lines;
    while ((lines = Lines(ReportsFile())).size() < n &&
           std::chrono::steady_clock::now() < deadline) {
      E().Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return lines;
  }

  std::unique_ptr<tools::DevServer> server_;
};

TEST_F(ShareScreen, TheCaptionNamesLineModelAndSize) {
  struct Case {
    const char* model;
    int size;
    const char* caption;
  } cases[] = {
      {"QJ", 2, "Aurelin OLED/QJ/65"},
      {"QJ", 0, "Aurelin OLED/QJ/48"},
      {"V5", 0, nullptr},  // filled below from the data: line 2's name, the first size
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + std::string(" ") + std::to_string(c.size));
    auto& user = csData::instance->userSetting;
    user.sChoiceModel = c.model;
    user.iChoiceSize = c.size;
    std::string expected = c.caption ? c.caption : "";
    if (!c.caption) {
      const Common::ContentInfo* m = csData::instance->dicContent.Find(c.model);
      ASSERT_NE(m, nullptr);
      expected = "Vantix Mini LED/V5/" + std::to_string((*m->listSize)[0].iSize);
    }
    OpenShare();
    EXPECT_EQ(Port().textModel->GetText(), expected);
    E().RunFrames(40);
    Port().ButtonClose();
  }
}

TEST_F(ShareScreen, EachActivationSavesOnePhotoPlaysTheShutterAndSendsOneReport) {
  Start();
  OpenShare();
  EXPECT_TRUE(Port().Owner()->ActiveSelf());
  EXPECT_FALSE(Port().objShareSub->ActiveSelf());
  EXPECT_TRUE(Photos().empty()) << "the capture waits for the end of the frame";
  E().Frame();
  std::set<std::string> photos = Photos();
  ASSERT_EQ(photos.size(), 1u) << "saved before anything was pressed";
  const std::string name = *photos.begin();
  EXPECT_EQ(name.rfind("screenshot_", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("screenshot_2026_12_23_21_05_09_042.png").size()) << name;
  EXPECT_EQ(Hosts().SilentAudio().Played(), std::vector<std::string>{"shutter"});

  // The photo is the frame that was captured, pixel for pixel, as a real PNG file.
  PngDecoded photo = ReadPngFile(Album() + "/" + name);
  ASSERT_TRUE(photo) << photo.error;
  ASSERT_TRUE(Port().texCapture);
  EXPECT_EQ(photo.image->width, 1080);
  EXPECT_EQ(photo.image->height, 2340);
  EXPECT_TRUE(photo.image->pixels == Port().texCapture->pixels);

  std::vector<std::string> reports = WaitForReports(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], R"({"Model":"QJ","Size":2,"Type":0})");

  // A second activation of the same choice: one more photo and an identical report.
  E().RunFrames(60);
  Port().ButtonClose();
  OpenShare();
  E().Frame();
  EXPECT_EQ(Photos().size(), 2u);
  reports = WaitForReports(2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(Hosts().SilentAudio().Played().size(), 2u);
}

// A quit right after a photo: the report still on its way is waited for (within a bound);
// one that cannot arrive in time is named in one log line instead of vanishing.
TEST_F(ShareScreen, AtQuitAReportOnItsWayArrivesOrIsNamedInOneLine) {
  tools::HttpServer stalling;
  stalling.Route("POST", "/share/upload", [](const tools::HttpRequest&) {
    tools::HttpResponse r = tools::HttpResponse::Text(200, std::string(1000, 'k'));
    r.fault = tools::HttpFault::kStallAfterPartialBody;
    r.faultBytes = 10;
    return r;
  });
  ASSERT_TRUE(stalling.Start().ok);
  const std::string dropped = "stats: a report still being sent after 300 ms is dropped at quit";
  struct Case {
    const char* name;
    bool answers;
  } cases[] = {{"the dev server answers", true}, {"a server that never finishes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = Lines(ReportsFile()).size();
    app::Options o = Options();
    if (!c.answers) o.statsUrl = stalling.BaseUrl() + "/share/upload";
    Start(o);
    LogLines log;
    OpenShare();
    E().Frame();
    session_->FinishReports(c.answers ? std::chrono::milliseconds(10000)
                                      : std::chrono::milliseconds(300));
    // Read at once, with no frame run in between.
    EXPECT_EQ(Lines(ReportsFile()).size(), before + (c.answers ? 1 : 0));
    EXPECT_EQ(log.Count(dropped), c.answers ? 0 : 1);
    session_.reset();  // the stalled report ends with its client
  }
}

TEST_F(ShareScreen, TwoPhotosInTheSameMillisecondBothStay) {
  Start();
  FrozenLocalClock frozen;
  E().SetService<ILocalClock>(&frozen);
  for (int i = 0; i < 2; ++i) {
    OpenShare();
    E().Frame();
    Port().ButtonClose();
  }
  EXPECT_EQ(Photos(), (std::set<std::string>{"screenshot_2026_12_23_21_05_09_042.png",
                                             "screenshot_2026_12_23_21_05_09_042-2.png"}));
  E().SetService<ILocalClock>(static_cast<ILocalClock*>(nullptr));
}

TEST_F(ShareScreen, TheNameCarriesTheLocalTimeToTheMillisecond) {
  struct Case {
    LocalDateTime t;
    const char* name;
  } cases[] = {
      {{2026, 1, 2, 3, 4, 5, 6}, "screenshot_2026_01_02_03_04_05_006.png"},
      {{2026, 12, 31, 23, 59, 59, 999}, "screenshot_2026_12_31_23_59_59_999.png"},
      {{999, 10, 10, 0, 0, 0, 0}, "screenshot_0999_10_10_00_00_00_000.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(csUIShare::ScreenshotName(c.t), c.name);
}

// Per frame after the activation: the flash's alpha (-1 while it is off) and whether the
// share panel shows.
struct FlashFrame {
  float alpha;
  bool panel;
};

std::vector<FlashFrame> FlashFrames(Engine& e, csUIShare& s, int frames) {
  std::vector<FlashFrame> out;
  for (int i = 0; i < frames; ++i) {
    e.Frame();
    out.push_back(
        {s.imageFlash->Enabled() ? s.imageFlash->color.a : -1.0f, s.objShareSub->ActiveSelf()});
  }
  return out;
}

TEST_F(ShareScreen, TheFlashRisesAndFallsOnFrameTimeWithItsEdges) {
  // Seen after each frame. The capture is at the end of frame 0, where the rise makes its
  // first step; the panel appears in the frame after the rise has ended (at once when it ended
  // inside the capture's own step), and the fall starts there.
  struct Case {
    double step;
    int panelFrame;  // the first frame after which the panel shows
    int flashOn;     // frames after which the flash is still on
  } cases[] = {
      {1.0 / 60, 18, 47},  // 18 frames up (3.5/s), 29 more down (2/s), then off
      {0.28, 2, 3},        // just under 1/3.5 s: a second frame to full white
      {0.29, 0, 1},        // just over: full white in the frame it starts
      {0.5, 0, 1},         // down: t reaches exactly 1, not above it, so one more frame
      {0.51, 0, 0},        // down in one frame
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    SetStep(c.step);
    OpenShare();
    std::vector<FlashFrame> f = FlashFrames(E(), Port(), 80);
    int panel = -1, on = 0;
    float last = -1;
    for (int i = 0; i < static_cast<int>(f.size()); ++i) {
      if (f[i].panel && panel < 0) panel = i;
      if (f[i].alpha >= 0) ++on;
      if (panel < 0) {
        // Rising: on and brighter every frame; full white only in the frame just before the
        // panel's.
        EXPECT_GT(f[i].alpha, last) << "frame " << i;
        EXPECT_LE(f[i].alpha, 1.0f) << "frame " << i;
        if (f[i].alpha == 1.0f) {
          EXPECT_TRUE(f[i + 1].panel) << "frame " << i;
        }
        last = f[i].alpha;
      }
    }
    EXPECT_EQ(panel, c.panelFrame);
    EXPECT_EQ(on, c.flashOn);
    EXPECT_EQ(f.back().alpha, -1.0f) << "the flash ends off";
    EXPECT_TRUE(f.back().panel);
    EXPECT_TRUE(Port().rawCapture->Enabled());
    // The panel shows a copy of the photo at the size it is shown at; the photo (saved and
    // shared) stays the whole frame.
    const std::shared_ptr<Texture>& shown = Port().rawCapture->texture;
    ASSERT_TRUE(shown && Port().texCapture);
    const ui::Rect r = Port().rawCapture->Owner()->GetComponent<ui::UIRect>()->ScreenRect();
    EXPECT_NE(shown, Port().texCapture);
    EXPECT_EQ(shown->width, static_cast<int>(std::lround(r.width)));
    EXPECT_EQ(shown->height, static_cast<int>(std::lround(r.height)));
    EXPECT_LT(shown->width, Port().texCapture->width);
    EXPECT_EQ(Port().texCapture->width, E().Service<IDisplay>()->Width());
    Port().ButtonClose();
    SetStep(1.0 / 60);
    E().Frame();
  }
}

TEST_F(ShareScreen, CloseDuringTheFlashLeavesItAndTheNextCaptureHasNoFlash) {
  Start();
  SetStep(0.15);  // the flash at about half white after the capture frame
  OpenShare();
  E().Frame();
  ASSERT_TRUE(Port().imageFlash->Enabled());
  const float left = Port().imageFlash->color.a;
  EXPECT_GT(left, 0.3f);
  EXPECT_LT(left, 1.0f);
  std::shared_ptr<Texture> first = Port().texCapture;
  Port().ButtonClose();
  EXPECT_EQ(csUIManager::instance->iIndex, 4);
  E().RunFrames(5);
  EXPECT_EQ(Port().imageFlash->color.a, left) << "hiding the screen stopped the flash";

  OpenShare();
  EXPECT_FALSE(Port().imageFlash->Enabled());
  EXPECT_FALSE(Port().rawCapture->Enabled());
  E().Frame();
  ASSERT_TRUE(first && Port().texCapture);
  ASSERT_NE(first, Port().texCapture);
  // The same view both times: a flash left over would have whitened the second picture.
  EXPECT_TRUE(first->pixels == Port().texCapture->pixels);
  E().RunFrames(60);
  EXPECT_TRUE(Port().objShareSub->ActiveSelf());
  EXPECT_EQ(Photos().size(), 2u);
}

TEST_F(ShareScreen, TheBackKeyClosesAndTheLandscapeInstanceServesLandscape) {
  Start();
  OpenShare();
  E().RunFrames(3);
  session_->Device().Input().PressBack();
  E().Frame();
  EXPECT_FALSE(Port().Owner()->ActiveSelf());
  EXPECT_EQ(csUIManager::instance->iIndex, 4);

  // Turned on the AR screen, which follows the device; the share screen keeps that turn.
  session_->Device().Input().SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
  E().RunFrames(2);
  ASSERT_EQ(session_->Device().Display().Width(), 2340);
  OpenShare();
  EXPECT_TRUE(Land().Owner()->ActiveSelf());
  EXPECT_FALSE(Port().Owner()->ActiveSelf());
  E().RunFrames(60);
  EXPECT_TRUE(Land().objShareSub->ActiveSelf());
  ASSERT_TRUE(Land().texCapture);
  EXPECT_EQ(Land().texCapture->width, session_->Device().Display().Width());
  EXPECT_EQ(Photos().size(), 2u);
}

TEST_F(ShareScreen, ARefusedGalleryLogsOneLineAndTheSequenceGoesOn) {
  // The gallery's place is taken by a file: no album can be made there.
  app::Options o = Options();
  o.gallery = (dir_ / "not-a-folder").string();
  std::ofstream(o.gallery) << "x";
  LogLines log;
  Start(o);
  OpenShare();
  E().RunFrames(60);
  Hosts().Worker().Drain();
  E().Frame();
  int notSaved = 0;
  for (const std::string& l : log.lines)
    notSaved += l.rfind("gallery: not saved: ", 0) == 0;
  EXPECT_EQ(notSaved, 1);
  // Nothing of it shows: the panel and the picture are there, and sharing still works.
  EXPECT_TRUE(Port().objShareSub->ActiveSelf());
  EXPECT_TRUE(Port().rawCapture->Enabled());
  Port().ButtonShare();
  Hosts().Worker().Drain();
  PngDecoded shared = ReadPngFile(ShareDir() + "/Image.png");
  ASSERT_TRUE(shared) << shared.error;
  EXPECT_TRUE(shared.image->pixels == Port().texCapture->pixels);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The photo is encoded once: "Image.png" is the gallery's file byte for byte, a full-size PNG
// of the captured picture, however often it is shared; the next photo is shared as itself.
TEST_F(ShareScreen, TheSharedFileIsTheGalleryPhotoEncodedOnce) {
  Start();
  host::FrameCapture& capture = Hosts().Capture();
  for (int photo = 1; photo <= 2; ++photo) {
    SCOPED_TRACE("photo " + std::to_string(photo));
    OpenShare();
    E().RunFrames(60);
    for (int i = 0; i < 2; ++i)
      Port().ButtonShare();
    Hosts().Worker().Drain();
    EXPECT_EQ(capture.Encodings(), photo) << "one encoding per photo, none per share";
    EXPECT_EQ(Hosts().ShareSheet().OwnEncodings(), 0);
    std::set<std::string> photos = Photos();
    ASSERT_EQ(photos.size(), static_cast<size_t>(photo));
    std::string newest = *photos.rbegin();  // the names sort by time
    const std::string shared = FileBytes(ShareDir() + "/Image.png");
    ASSERT_FALSE(shared.empty());
    EXPECT_TRUE(shared == FileBytes(Album() + "/" + newest));
    PngDecoded decoded = ReadPngFile(ShareDir() + "/Image.png");
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(decoded.image->width, 1080);
    EXPECT_EQ(decoded.image->height, 2340);
    EXPECT_TRUE(decoded.image->pixels == Port().texCapture->pixels);
    Port().ButtonClose();
  }
}

// The panel's copy of the photo is on the GPU before the panel shows it, though no frame of
// this run is drawn: it was uploaded ahead, during the flash.
TEST_F(ShareScreen, ThePanelsPictureIsUploadedBeforeThePanelShows) {
  Start();
  OpenShare();
  E().Frame();               // the capture
  Hosts().Worker().Drain();  // the copy made, as it is within a few frames of the flash
  for (int i = 0; i < 60 && !Port().objShareSub->ActiveSelf(); ++i)
    E().Frame();
  ASSERT_TRUE(Port().objShareSub->ActiveSelf());
  ASSERT_TRUE(Port().rawCapture->texture);
  EXPECT_NE(Port().rawCapture->texture, Port().texCapture) << "the copy, not the photo";
  EXPECT_NE(Port().rawCapture->texture->gpuHandle, 0u);
  EXPECT_EQ(Port().texCapture->gpuHandle, 0u) << "the photo itself is never uploaded";
}

TEST_F(ShareScreen, ShareWritesImagePngEachTimeAndHandsItToTheCommand) {
  app::Options o = Options();
  // The share command copies what it is handed into a folder of its own ("cp -t DIR FILE").
  const std::string handed = (dir_ / "handed").string();
  fs::create_directories(handed);
  o.shareCommand = "cp -t " + handed;
  LogLines log;
  Start(o);
  OpenShare();
  E().RunFrames(60);
  for (int i = 0; i < 2; ++i) {
    Port().ButtonShare();
    Hosts().Worker().Drain();
    PngDecoded shared = ReadPngFile(ShareDir() + "/Image.png");
    ASSERT_TRUE(shared) << shared.error;
    EXPECT_TRUE(shared.image->pixels == Port().texCapture->pixels);
  }
  // The command runs on its own; wait (bounded) for its copy.
  const fs::path copy = fs::path(handed) / "Image.png";
  for (int i = 0; i < 2000 && !fs::exists(copy); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(copy));
  E().Frame();
  int handedLines = 0;
  for (const std::string& l : log.lines)
    handedLines += l == "share: " + ShareDir() + "/Image.png handed to cp";
  EXPECT_EQ(handedLines, 2);
}

}  // namespace
}  // namespace tvar::test
