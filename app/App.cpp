#include "app/App.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/FramePacer.h"
#include "app/FrameTimes.h"
#include "app/PlacementProbe.h"
#include "app/Session.h"
#include "data/CatalogueJson.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/FileSettingsStore.h"
#include "engine/Log.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/UIRect.h"
#include "flow/csUIManager.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"

namespace tvar::app {

namespace fs = std::filesystem;

std::string FindAssetsDir(const Options& options) {
  if (!options.assetsDir.empty()) return options.assetsDir;
  if (const char* env = std::getenv("TVAR_ASSETS"); env && *env) return env;
  if (fs::is_directory(TVAR_SOURCE_ASSETS_DIR)) return TVAR_SOURCE_ASSETS_DIR;
  return "assets";
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

namespace {

void PrintSummary(FILE* out) {
  if (!csData::instance) {
    std::fprintf(out, "data hub: none\n");
    return;
  }
  const csData& hub = *csData::instance;
  size_t sizes = 0;
  for (auto& [code, info] : hub.dicContent)
    if (info.listSize) sizes += info.listSize->size();
  std::fprintf(out,
               "data hub: %zu models, %zu size records, %zu text rows, %zu languages, "
               "%zu product lines, language index %d\n",
               hub.dicContent.Size(), sizes, hub.listLangauge.size(),
               hub.dataContent.listLanguageData.size(), hub.dataContent.listTypeData.size(),
               hub.userSetting.iLanguage);
  for (auto& [code, info] : hub.dicContent)
    std::fprintf(out, "  %-4s %-28s %-8s %zu sizes\n", code.c_str(), info.sName.c_str(),
                 Common::ContentTypeName(info.eType), info.listSize ? info.listSize->size() : 0);
}

// The scenario runner's view of the app: element centres, the screen index, dropdowns and
// saved frames.
sim::ScenarioCallbacks ScenarioHooks(Session& session, FrameTimes& times) {
  Engine& engine = session.GetEngine();
  sim::ScenarioCallbacks cb;
  cb.screenIndex = [] { return csUIManager::instance ? csUIManager::instance->iIndex : -1; };
  cb.elementCentre = [&engine](const std::string& path, std::string* error) -> std::optional<Vec2> {
    SceneObject* o = engine.FindObject(path);
    if (!o) {
      *error = "no object at " + path;
      return std::nullopt;
    }
    if (!o->ActiveInHierarchy()) {
      *error = path + " is not shown";
      return std::nullopt;
    }
    auto* rect = o->GetComponent<ui::UIRect>();
    if (!rect) {
      *error = path + " has no UI rectangle";
      return std::nullopt;
    }
    ui::Rect r = rect->ScreenRect();
    return Vec2{r.x + r.width / 2, r.y + r.height / 2};
  };
  cb.chooseDropdown = [&engine](const std::string& path, int index, std::string* error) {
    SceneObject* o = engine.FindObject(path);
    auto* dropdown = o ? o->GetComponent<ui::Dropdown>() : nullptr;
    if (!dropdown || !o->ActiveInHierarchy()) {
      *error = "no shown dropdown at " + path;
      return false;
    }
    dropdown->Choose(index);
    return true;
  };
  cb.saveFrame = [&session, &times](const std::string& file, std::string* error) {
    // Drawn between frames: the cost belongs to the frame it shows.
    const auto start = std::chrono::steady_clock::now();
    const bool ok = session.SaveFrame(file, error);
    times.AddToLast(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return ok;
  };
  cb.savesAhead = [&session] { session.PrepareSaves(); };
  cb.arDevice = &session.Device().Ar();
  return cb;
}

// The frame-time figures of the run, once it ends however it ends.
class FrameTimesOutput {
 public:
  explicit FrameTimesOutput(const Options& o) : options_(o) {}
  ~FrameTimesOutput() {
    if (!options_.frameTimes.empty()) {
      std::string error;
      if (!times.WriteFile(options_.frameTimes, &error))
        std::fprintf(stderr, "tvar: --frame-times: %s\n", error.c_str());
    }
    if (options_.summary) std::printf("%s\n", times.SummaryLine().c_str());
  }
  FrameTimes times;

 private:
  const Options& options_;
};

// How long a quit waits for choice reports still being sent (a photo just before the quit):
// long enough for a server on the way, short enough that a stalled one does not hold the quit.
constexpr std::chrono::seconds kReportsAtQuit{2};

// Waits for those reports as the run ends, however it ends.
class ReportsAtQuit {
 public:
  explicit ReportsAtQuit(Session& session) : session_(session) {}
  ~ReportsAtQuit() { session_.FinishReports(kReportsAtQuit); }
  ReportsAtQuit(const ReportsAtQuit&) = delete;
  ReportsAtQuit& operator=(const ReportsAtQuit&) = delete;

 private:
  Session& session_;
};

}  // namespace

int Run(const Options& options) {
  if (!options.logFile.empty() && !Log::OpenFile(options.logFile)) return 2;
  Options o = options;
  if (o.printCatalogue) o.headless = true;
  if (!o.headless && o.scenario.empty() && !HasDisplay()) {
    Log::Info("no display ($DISPLAY and $WAYLAND_DISPLAY are unset): running headless");
    o.headless = true;
  }
  Session session(o);
  const ReportsAtQuit reports(session);

  // The runner is made before the scene loads, so that the script sees every start-up line;
  // it needs the engine, so start-up is split: the session builds everything, then loads Main.
  int code = session.Prepare();
  if (code != 0) return code;
  Engine& engine = session.GetEngine();
  session.SetScreenSource(
      [] { return csUIManager::instance ? csUIManager::instance->iIndex : -1; });
  FrameTimesOutput frameTimes(o);
  if (o.summary || !o.frameTimes.empty())
    engine.AddFrameObserver([&frameTimes](double seconds) {
      frameTimes.times.Record(seconds, csUIManager::instance ? csUIManager::instance->iIndex : -1);
    });
  GenObjectProbe placement(engine);
  std::unique_ptr<sim::ScenarioRunner> runner;
  if (!o.scenario.empty()) {
    sim::ScenarioOptions so;
    so.step = o.fixedStep;
    if (o.maxSeconds) so.maxSeconds = *o.maxSeconds;
    if (!o.framesOut.empty()) so.outputDir = o.framesOut;
    sim::ScenarioCallbacks hooks = ScenarioHooks(session, frameTimes.times);
    hooks.placement = &placement;
    runner = std::make_unique<sim::ScenarioRunner>(engine, session.Device().Input(),
                                                   &session.Settings(), std::move(hooks), so);
  }
  code = session.LoadMain();
  if (code != 0) return code;

  if (o.printCatalogue) {
    if (!csData::instance) {
      std::fprintf(stderr, "tvar: the scene Main has no data hub\n");
      return 2;
    }
    std::fputs(CatalogueToJson(*csData::instance).c_str(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }

  if (runner) {
    if (o.window) {
      // The scenario's frames drawn and shown in the window as it draws them; the window's
      // events are pumped each frame (its close button ends the run).
      std::string why;
      if (!session.OpenWindow(&why)) {
        std::fprintf(stderr, "tvar: --window: no window (%s)\n", why.c_str());
        return 1;
      }
      engine.AddEventHook([&session, &engine] {
        if (!session.PumpWindow()) engine.Quit();
      });
    }
    sim::ScenarioResult result = runner->RunFile(o.scenario);
    if (!engine.AuthoringErrors().empty()) {
      PrintAuthoringErrors(engine);
      return 2;
    }
    // A failing line was logged as an error already (stderr and --log): not printed again.
    if (o.summary) PrintSummary(stdout);
    return result.exitCode;
  }

  bool window = false;
  if (!o.headless) {
    std::string why;
    window = session.OpenWindow(&why);
    if (!window) Log::Warning("no window (" + why + "): running headless");
  }
  if (!window && !o.maxSeconds)
    Log::Info("running headless with no end: stop it with Ctrl+C, or give --max-seconds S");
  const double limit = o.maxSeconds.value_or(1e18);
  FramePacer pacer;
  while (!engine.QuitRequested() && engine.Time() < limit - 1e-9) {
    if (window && !session.PumpWindow()) break;
    engine.Frame();
    if (!engine.AuthoringErrors().empty()) {
      PrintAuthoringErrors(engine);
      return 2;
    }
    if (window) pacer.Wait(session.Device().Display().TargetFrameRate());
  }
  if (o.summary) PrintSummary(stdout);
  return 0;
}

}  // namespace tvar::app
