#include "app/Session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>

#include "app/App.h"
#include "app/PlacementProbe.h"
#include "app/ArSetup.h"
#include "app/CaptureServices.h"
#include "app/RegisterTypes.h"
#include "app/TextIdCheck.h"
#include "engine/FileSettingsStore.h"
#include "engine/Log.h"
#include "engine/PngCodec.h"
#include "engine/PngSaveWorker.h"
#include "engine/SceneData.h"
#include "engine/Texture.h"
#include "engine/ui/UiSystem.h"
#include "host/capture/SpareFrame.h"
#include "host/http/CurlHttpClient.h"
#include "platform/Application.h"
#include "platform/Content.h"
#include "platform/Http.h"
#include "platform/Settings.h"
#include "sim/DesktopApplication.h"
#include "sim/SimDevice.h"

#if defined(TVAR_HAVE_CONTENT)
#include "host/content/ContentService.h"
#include "host/content/DownloadOptions.h"
#endif
#if defined(TVAR_HAVE_RENDER)
#include "host/render/ArView.h"
#include "host/render/ModelUploads.h"
#include "host/render/ModelWarmUp.h"
#include "host/render/EngineFrame.h"
#include "host/render/GlContext.h"
#include "host/render/Renderer.h"
#include "host/render/FontLibrary.h"
#include "host/render/SdlWindow.h"
#include "host/render/StageContent.h"
#include "host/render/TextMeasurer.h"
#include "host/render/WindowInput.h"
#endif

namespace tvar::app {

namespace fs = std::filesystem;

#if defined(TVAR_HAVE_RENDER)
namespace {
// The window's mouse and keys as the simulated device's fingers, back key and turns.
class SimInputSink final : public host::WindowInputSink {
 public:
  SimInputSink(sim::SimInput& input, sim::SimArDevice& ar, Engine& engine)
      : input_(input), ar_(ar), engine_(engine) {}
  void FingerDown(int id, Vec2 p) override { input_.FingerDown(id, p); }
  void FingerMove(int id, Vec2 p) override { input_.FingerMove(id, p); }
  void FingerUp(int id, Vec2) override { input_.FingerUp(id); }
  void BackKey() override { input_.PressBack(); }
  void TurnDevice(DeviceOrientation o) override { input_.SetDeviceOrientation(o); }
  void CloseRequested() override { engine_.Quit(); }
  void Walk(Vec3 direction) override { ar_.SetWalk(direction); }
  void Look(float yawDeg, float pitchDeg) override { ar_.Look(yawDeg, pitchDeg); }

 private:
  sim::SimInput& input_;
  sim::SimArDevice& ar_;
  Engine& engine_;
};
}  // namespace
#endif

namespace {
// The settings of a run that reads none and keeps none (--print-catalogue).
class MemorySettingsStore final : public ISettingsStore {
 public:
  int GetInt(std::string_view key, int fallback) const override {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
  }
  void SetInt(std::string_view key, int value) override { values_[std::string(key)] = value; }
  bool HasKey(std::string_view key) const override { return values_.contains(key); }

 private:
  std::map<std::string, int, std::less<>> values_;
};
}  // namespace

#if defined(TVAR_HAVE_RENDER)
namespace {
// The simulated room as the AR camera feed under the AR scene, with its planes and points.
void AttachArView(Session::Impl& s);
}  // namespace
#endif

struct Session::Impl {
  // Declared in the order of construction; destroyed in reverse, so the engine (whose
  // behaviours use everything above it) goes first and the GL objects go before the context.
  std::unique_ptr<ISettingsStore> settings;
  std::unique_ptr<sim::SimDevice> device;
  std::shared_ptr<host::CurlHttpClient> http;
  std::shared_ptr<IContentService> content;
#if defined(TVAR_HAVE_RENDER)
  // Text is measured with the renderer's fonts whether or not a frame is drawn, so layouts
  // come out the same in every run.
  std::unique_ptr<host::FontLibrary> fonts;
  std::unique_ptr<host::FontTextMeasurer> measurer;
  std::unique_ptr<host::GlContext> headlessContext;
  std::unique_ptr<host::ArView> arView;  // the AR camera feed; used by the renderer's hooks
  host::ModelWarmUp modelWarm;      // the models' drawing code, made on a frame that changes screen
  host::ModelUploads modelUploads;  // downloaded models' textures and meshes, ahead of their draw
  std::unique_ptr<host::SdlWindow> window;
  std::unique_ptr<host::Renderer> renderer;
  std::unique_ptr<host::EngineFrame> frame;
  std::unique_ptr<SimInputSink> sink;
  bool renderTried = false;
#endif
  std::function<int()> screen;  // the screen shown, when the app gives it
  int lastScreen = -2;
  std::unique_ptr<sim::DesktopApplication> application;
  // Saved frames are encoded and written here, off the frame thread; made at the first save.
  // Its destructor writes what is still queued.
  std::unique_ptr<PngSaveWorker> saver;
  std::unique_ptr<GenObjectProbe> placement;  // the placed model, for its contact shadow
  TextIdCheck textIds;
  std::unique_ptr<CaptureServices> capture;
  // Saved frames are read back into it once a frame has been saved (host/capture/SpareFrame.h):
  // a run that saves frames keeps one frame buffer more, made on the capture worker.
  std::unique_ptr<host::SpareFrame> saveSpare;
  std::uint64_t drawnFrame = ~std::uint64_t{0};  // the frame count of the frame drawn last
  std::shared_ptr<SceneData> sceneData;
  std::unique_ptr<Engine> engine;

  ~Impl() {
    // Behaviours go while the services they use still exist.
    engine.reset();
    sceneData.reset();
  }
};

#if defined(TVAR_HAVE_RENDER)
namespace {
void AttachArView(Session::Impl& s) {
  sim::SimArDevice& ar = s.device->Ar();
  s.arView = std::make_unique<host::ArView>(ar.GetRoom(), ar);
  host::ArView* view = s.arView.get();
  // The session's own frames are shown, not read: until the room's looks are baked they go
  // without the feed. Frames that are read wait for them (CaptureFrame).
  view->SetUnreadyLooks(host::ArView::UnreadyLooks::DrawWithoutFeed);
  s.renderer->SetBackgroundHook([view](host::BackgroundPass& p) { view->DrawBackground(p); });
  s.frame->SetOverlaySource([view](host::SceneContent& c) { view->AddOverlays(c); });
  const sim::IPlacementProbe* probe = s.placement.get();
  view->SetShadowSource([probe]() -> std::optional<host::ContactShadowBox> {
    std::optional<sim::PlacedInstance> p = probe->Placed();
    if (!p || p->seat == sim::PlacementSeat::None) return std::nullopt;
    return host::ContactShadowBox{p->boxCentre, p->boxSize, p->rotation,
                                  p->seat == sim::PlacementSeat::Wall};
  });
}
}  // namespace
#endif

namespace {
// Between frames, after a frame that was drawn (a window's, or one of --draw-every-frame): that
// frame read back as it was shown, instead of drawing it a second time. False when there is
// none to read (no frame drawn this frame, or it went without the room's feed).
bool ReadShownFrame(Session::Impl& s, Texture& out) {
#if defined(TVAR_HAVE_RENDER)
  if (!s.renderer || s.drawnFrame != s.engine->FrameCount() || s.arView->FeedLeftOut())
    return false;
  s.renderer->ReadFrame(out);
  return true;
#else
  (void)s;
  (void)out;
  return false;
#endif
}
}  // namespace

#if defined(TVAR_HAVE_RENDER)
namespace {
// After each shown frame: the AR feed's preparation, told whether the frame changed the screen,
// and the uploads of a model whose package has loaded.
void PrepareArFeed(Session::Impl& s) {
  bool changed = false;
  bool first = true;
  if (s.screen) {
    const int now = s.screen();
    changed = now != s.lastScreen;
    first = s.lastScreen == -2;
    s.lastScreen = now;
  }
  s.arView->PrepareFeed(*s.renderer, changed);
  // Not on the run's first frame, which start-up waits for: models are shown on later screens.
  if (changed && !first) s.modelWarm.WarmUp(*s.renderer);
  s.modelUploads.Prepare(*s.renderer);
}
}  // namespace
#endif

void PrintAuthoringErrors(const Engine& engine) {
  // Each error is already on stderr as the log's "[Error]" line; this only says why the run ends.
  const size_t n = engine.AuthoringErrors().size();
  if (n == 0) return;
  std::fprintf(stderr, "tvar: stopped by %zu authored-data error%s\n", n, n == 1 ? "" : "s");
}

Session::Session(Options options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

Session::~Session() = default;

Engine& Session::GetEngine() { return *impl_->engine; }
sim::SimDevice& Session::Device() { return *impl_->device; }
ISettingsStore& Session::Settings() { return *impl_->settings; }
SceneData& Session::Scenes() { return *impl_->sceneData; }
CaptureServices* Session::CaptureHosts() { return impl_->capture.get(); }

namespace {

// Values that the scene data gives and the command line may replace.
void ApplyConfiguration(const Options& o, SceneDataOptions& sd) {
  if (!o.contentUrl.empty())
    sd.fieldOverrides.push_back({"csData", "sBaseUrl", Value(o.contentUrl)});
  if (!o.statsUrl.empty())
    sd.fieldOverrides.push_back({"csData", "sServerUrl", Value(o.statsUrl)});
  if (o.console) sd.fieldOverrides.push_back({"csData", "isConsole", Value(*o.console)});
  if (!o.webUrl.empty()) sd.fieldOverrides.push_back({"csUISetting", "sWebUrl", Value(o.webUrl)});
}

}  // namespace

int Session::Start() {
  int code = Prepare();
  return code != 0 ? code : LoadMain();
}

int Session::Prepare() {
  Impl& s = *impl_;
  const Options& o = options_;
#if defined(TVAR_HAVE_RENDER)
  // Finding the fonts (fontconfig reads its whole configuration) is the longest single step of
  // start-up and needs nothing else: it runs on a worker while the rest is built, and is
  // waited for when the text measurer is installed, before the first scene is built. The
  // library is used only on this thread once it is handed over.
  std::future<host::FontLibraryResult> fontsAhead =
      std::async(std::launch::async, [] { return host::FontLibrary::Create(); });
#endif

  FileSettingsStore* fileSettings = nullptr;
  if (o.printCatalogue) {
    s.settings = std::make_unique<MemorySettingsStore>();  // the catalogue needs no settings
  } else {
    auto file = std::make_unique<FileSettingsStore>(
        o.settings.empty() ? FileSettingsStore::DefaultPath() : o.settings);
    fileSettings = file.get();
    s.settings = std::move(file);
  }
  sim::DisplayConfig display;
  display.width = o.displayWidth;
  display.height = o.displayHeight;
  if (o.safeTop) display.safeTop = *o.safeTop;
  sim::PermissionMode permissions = sim::PermissionMode::Granted;
  sim::ParsePermissionMode(o.permissions, &permissions);
  s.device = std::make_unique<sim::SimDevice>(display, permissions);
  std::string roomError;
  std::unique_ptr<sim::SimArDevice> ar = MakeArDevice(o, FindAssetsDir(o), &roomError);
  if (!ar) {
    std::fprintf(stderr, "tvar: %s\n", roomError.c_str());
    return 2;
  }
  s.device->SetArDevice(std::move(ar));

  // The window measures its frames; headless runs and scenarios step a fixed time.
  std::unique_ptr<Clock> clock;
  if (!o.headless && o.scenario.empty())
    clock = std::make_unique<MeasuredClock>();
  else
    clock = std::make_unique<FixedClock>(o.fixedStep);
  s.engine = std::make_unique<Engine>(std::move(clock));
  Engine& engine = *s.engine;
  s.placement = std::make_unique<GenObjectProbe>(engine);

  engine.SetService<ISettingsStore>(s.settings.get());
  // The store writes on its own thread; what that writer logs is raised here, on the frame
  // thread, in the events step.
  if (fileSettings) engine.AddEventHook([fileSettings] { fileSettings->Poll(); });
  s.device->Install(engine);
#if defined(TVAR_HAVE_CONTENT)
  const host::ContentOptions contentOptions;
  s.http = std::make_shared<host::CurlHttpClient>(host::DownloadHttpOptions(contentOptions));
#else
  s.http = std::make_shared<host::CurlHttpClient>();
#endif
  engine.SetService<IHttpClient>(s.http.get());
#if defined(TVAR_HAVE_CONTENT)
  auto contentService = std::make_shared<host::ContentService>(*s.http, contentOptions);
#if defined(TVAR_HAVE_RENDER)
  // A package that has loaded is drawn a few frames later: its textures and meshes are made
  // in the frames between (PrepareArFeed), not in the one that first shows the model.
  contentService->SetPackageReadyHook([&s](const host::ContentPackage& p) {
    s.modelUploads.Add(p.Textures(), p.Meshes());
    s.modelUploads.Add(host::StageTextures(), host::StageMeshes());  // its floor shadow
  });
#endif
  s.content = std::move(contentService);
  engine.SetService<IContentService>(s.content.get());
#endif
  s.application = std::make_unique<sim::DesktopApplication>(engine);
  engine.SetService<IApplication>(s.application.get());
  s.capture = std::make_unique<CaptureServices>(
      engine, o, [this](Texture& frame) { return ReadBackForCapture(frame); });
#if defined(TVAR_HAVE_RENDER)
  // The share panel's copy of the photo goes to the GPU during the flash, not with the panel.
  s.capture->Capture().SetUploadAhead([&s](const Texture& t) {
    const Texture* one[] = {&t};
    if (s.renderer) s.renderer->PrepareTextures(one);
  });
#endif
  // The UI's pointer events read the input after the device's hook has advanced it.
  ui::UiSystem::Install(engine);

  TypeRegistry types;
  RegisterEngineTypes(types);
  RegisterSystemTypes(types);
  SceneDataOptions sdo;
  sdo.assetsDir = FindAssetsDir(o);
  if (!o.dataDir.empty()) sdo.overrides.push_back({"data/", o.dataDir});
  ApplyConfiguration(o, sdo);
  sdo.onComponentBuilt = [&s](const std::string& file, const std::string& path,
                              const Component& c) { s.textIds.Observe(file, path, c); };
  s.sceneData = SceneData::Create(engine, std::move(types), sdo);
  // The scene files parse and the assets' images decode on workers while the scenes are read
  // and built.
  s.sceneData->PrefetchSceneFiles();
  s.sceneData->PrefetchImages();
  // "Main" is loaded right after this, and its build reports its errors; "ARDetect" is checked
  // now, so that its errors stop start-up too and not the first visit to the AR screen.
  bool ok = s.sceneData->RegisterSceneFile("Main.json", nullptr, SceneCheck::WhenLoaded);
  ok = s.sceneData->RegisterSceneFile("ARDetect.json") && ok;
  if (!ok || !engine.AuthoringErrors().empty()) {
    PrintAuthoringErrors(engine);
    return 2;
  }

#if defined(TVAR_HAVE_RENDER)
  // The fonts, as late as can be: nothing above measures text (the check build of ARDetect is
  // thrown away), the scene's build right after this does.
  if (host::FontLibraryResult f = fontsAhead.get()) {
    s.fonts = std::move(f.library);
    s.measurer = std::make_unique<host::FontTextMeasurer>(*s.fonts);
    engine.SetService<ui::ITextMeasurer>(s.measurer.get());
  } else {
    Log::Warning("fonts: " + f.error + "; text sizes are estimated");
  }
  if (o.drawEveryFrame) {
    // Measurement runs: every frame drawn headless, as the window draws them (the capture then
    // only reads back). The first draw makes the renderer.
    engine.AddRenderHook([this] {
      Impl& i = *impl_;
      if (!i.renderer) {
        if (i.renderTried) return;
        Texture first;
        std::string error;
        if (!CaptureFrame(first, &error)) Log::Error("draw-every-frame: " + error);
        return;
      }
      i.frame->Draw(*i.engine);
      PrepareArFeed(i);
      // The software rasteriser runs queued drawing at the next flush: waiting for one pixel
      // keeps each frame's drawing in that frame's time, as a window's buffer swap does.
      i.renderer->ReadPixel(0, 0);
      i.drawnFrame = i.engine->FrameCount();
    });
  }
  if (!o.framesOut.empty()) {
    std::error_code ec;
    fs::create_directories(o.framesOut, ec);
    engine.AddRenderHook([this] {
      const Options& opt = options_;
      std::uint64_t n = impl_->engine->FrameCount();
      if (n % static_cast<std::uint64_t>(opt.framesEvery) != 0) return;
      char name[32];
      std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(n));
      std::string err;
      if (!SaveFrame((fs::path(opt.framesOut) / name).string(), &err))
        Log::Error("frames-out: " + err);
    });
  }
#endif
  return 0;
}

int Session::LoadMain() {
  Engine& engine = *impl_->engine;
  engine.LoadSceneNow("Main");
  // The language table is loaded now: the text ids of everything built so far are checked.
  impl_->textIds.Finish(engine);
  if (!engine.AuthoringErrors().empty()) {
    PrintAuthoringErrors(engine);
    return 2;
  }
  return 0;
}

bool Session::CanRender() const {
#if defined(TVAR_HAVE_RENDER)
  return impl_->renderer != nullptr;
#else
  return false;
#endif
}

bool Session::CaptureFrame(Texture& out, std::string* error) {
#if defined(TVAR_HAVE_RENDER)
  Impl& s = *impl_;
  if (!s.renderer && !s.renderTried) {
    // Headless: the context is made on first use, so runs that read no frame pay nothing.
    s.renderTried = true;
    host::GlContextResult ctx = host::CreateHeadlessContext();
    if (!ctx) {
      *error = "no headless GL context: " + ctx.error;
      return false;
    }
    s.headlessContext = std::move(ctx.context);
    host::RendererResult r = host::Renderer::Create(*s.headlessContext);
    if (!r) {
      *error = "no renderer: " + r.error;
      return false;
    }
    s.renderer = std::move(r.renderer);
    s.frame = std::make_unique<host::EngineFrame>(*s.renderer);
    AttachArView(s);
    Log::Info("renderer: " + s.renderer->Description());
  }
  if (!s.renderer) {
    *error = "no renderer on this machine";
    return false;
  }
  // A frame that is read shows the whole room: it waits for the looks if they are not baked.
  s.arView->SetUnreadyLooks(host::ArView::UnreadyLooks::Wait);
  s.frame->Draw(*s.engine);
  s.arView->SetUnreadyLooks(host::ArView::UnreadyLooks::DrawWithoutFeed);
  s.drawnFrame = s.engine->FrameCount();
  s.renderer->ReadFrame(out);
  return true;
#else
  (void)out;
  *error = "this build has no renderer";
  return false;
#endif
}

bool Session::ReadBackForCapture(Texture& frame) {
#if defined(TVAR_HAVE_RENDER)
  Impl& s = *impl_;
  // At the end of a frame that was drawn (the window draws every frame), the picture is
  // already there, unless it went without the room's feed; otherwise it is drawn now, once.
  if (s.renderer && s.drawnFrame == s.engine->FrameCount() && !s.arView->FeedLeftOut()) {
    s.renderer->ReadFrame(frame);
    return true;
  }
#endif
  std::string error;
  if (!CaptureFrame(frame, &error)) {
    Log::Error("capture: " + error);
    return false;
  }
  return true;
}

bool Session::SaveFrame(const std::string& path, std::string* error) {
  Texture frame;
  Impl& s = *impl_;
  if (!s.saveSpare) s.saveSpare = std::make_unique<host::SpareFrame>(s.capture->Worker());
  // Before the first save has one of its own, the photo's spare, which the capture makes again
  // in the frames that follow (while a photo can be taken, as on the AR and share screens).
  std::shared_ptr<Texture> spare = s.saveSpare->Take();
  if (!spare) spare = s.capture->Capture().TakeSpare();
  if (spare) frame = std::move(*spare);
  if (!ReadShownFrame(s, frame) && !CaptureFrame(frame, error)) return false;
  // The next save's buffer, made on the worker after this one's jobs.
  s.saveSpare->Keep(frame.pixels.size());
  if (!s.saver) {
    s.saver = std::make_unique<PngSaveWorker>();
    // Results come back on the frame thread, in the events step of the frames that follow.
    s.engine->AddEventHook([&s] { s.saver->Poll(); });
  }
  // The frame thread only read back; the worker encodes and writes.
  return s.saver->Save(std::move(frame), path, error, [](const PngSaveWorker::Saved& r) {
    if (!r.error.empty()) Log::Error("save-frame: " + r.error);
  });
}

void Session::PrepareSaves() {
  Impl& s = *impl_;
  if (!s.saveSpare) s.saveSpare = std::make_unique<host::SpareFrame>(s.capture->Worker());
  // The frame is drawn at the display's size (a spare of another size is dropped unused).
  const auto& d = s.device->Display();
  s.saveSpare->Keep(static_cast<std::size_t>(d.Width()) * static_cast<std::size_t>(d.Height()) * 4);
}

void Session::FinishSaves() {
  if (impl_->saver) impl_->saver->Finish();
}

void Session::FinishReports(std::chrono::milliseconds limit) {
  if (impl_->http && !impl_->http->FinishPosts(limit))
    Log::Warning("stats: a report still being sent after " + std::to_string(limit.count()) +
                 " ms is dropped at quit");
}

void Session::SetScreenSource(std::function<int()> screen) {
  impl_->screen = std::move(screen);
}

bool Session::OpenWindow(std::string* error) {
#if defined(TVAR_HAVE_RENDER)
  Impl& s = *impl_;
  auto& display = s.device->Display();
  host::SdlWindowResult w = host::SdlWindow::Create(display.Width(), display.Height());
  if (!w) {
    *error = w.error;
    return false;
  }
  s.window = std::move(w.window);
  host::RendererResult r = host::Renderer::Create(*s.window);
  if (!r) {
    *error = r.error;
    s.window.reset();
    return false;
  }
  s.renderer = std::move(r.renderer);
  s.renderTried = true;
  s.frame = std::make_unique<host::EngineFrame>(*s.renderer);
  AttachArView(s);
  s.sink = std::make_unique<SimInputSink>(s.device->Input(), s.device->Ar(), *s.engine);
  Log::Info("window: " + s.renderer->Description());
  // A frame that would draw what the window shows already is skipped (a frame at rest).
  s.frame->SetSkipUnchanged(true);
  s.engine->AddRenderHook([this] {
    Impl& i = *impl_;
    auto& d = i.device->Display();
    i.window->FollowDisplay(d.Width(), d.Height());
    if (i.window->TakeExposed()) i.frame->Invalidate();
    i.frame->Draw(*i.engine);
    PrepareArFeed(i);
    // Drawn or skipped, the renderer's frame holds this frame's picture.
    i.drawnFrame = i.engine->FrameCount();
  });
  s.capture->UseWindowAudio();
  return true;
#else
  *error = "this build has no window";
  return false;
#endif
}

bool Session::PumpWindow() {
#if defined(TVAR_HAVE_RENDER)
  if (!impl_->window) return false;
  return impl_->window->PumpEvents(*impl_->sink);
#else
  return false;
#endif
}

}  // namespace tvar::app
