#include "app/App.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/RegisterTypes.h"
#include "data/CatalogueJson.h"
#include "data/csData.h"
#include "engine/Engine.h"
#include "engine/FileSettingsStore.h"
#include "engine/Log.h"
#include "engine/SceneData.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UiSystem.h"
#include "flow/csUIManager.h"
#include "host/http/CurlHttpClient.h"
#include "sim/DesktopApplication.h"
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

namespace {

// Everything one run holds, destroyed in reverse order: the engine goes before the services
// its behaviours use.
struct Runtime {
  std::unique_ptr<FileSettingsStore> settings;
  std::unique_ptr<sim::SimDevice> device;
  std::shared_ptr<host::CurlHttpClient> http;
  std::unique_ptr<sim::DesktopApplication> application;
  std::shared_ptr<SceneData> sceneData;
  std::unique_ptr<Engine> engine;  // first to go: its behaviours may use everything above
};

void PrintAuthoringErrors(const Engine& engine) {
  for (auto& e : engine.AuthoringErrors()) std::fprintf(stderr, "tvar: %s\n", e.c_str());
}

// Values that the scene data gives and the command line may replace.
void ApplyConfiguration(const Options& o, SceneDataOptions& sd) {
  sd.fieldOverrides.clear();
  if (!o.contentUrl.empty()) sd.fieldOverrides.push_back({"csData", "sBaseUrl", Value(o.contentUrl)});
  if (!o.statsUrl.empty()) sd.fieldOverrides.push_back({"csData", "sServerUrl", Value(o.statsUrl)});
  if (o.console) sd.fieldOverrides.push_back({"csData", "isConsole", Value(*o.console)});
  if (!o.webUrl.empty()) sd.fieldOverrides.push_back({"csUISetting", "sWebUrl", Value(o.webUrl)});
}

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

bool HasWindowHost() {
#if defined(TVAR_HAVE_RENDER) && defined(TVAR_HAVE_WINDOW)
  return true;
#else
  return false;
#endif
}

}  // namespace

int Run(const Options& options) {
  Runtime rt;
  const std::string assets = FindAssetsDir(options);
  if (!options.logFile.empty() && !Log::OpenFile(options.logFile)) return 2;

  // Settings store: --settings FILE, else the user's config folder.
  rt.settings = std::make_unique<FileSettingsStore>(
      options.settings.empty() ? FileSettingsStore::DefaultPath() : options.settings);

  // The simulated device.
  sim::DisplayConfig display;
  display.width = options.displayWidth;
  display.height = options.displayHeight;
  if (options.safeTop) display.safeTop = *options.safeTop;
  sim::PermissionMode permissions = sim::PermissionMode::Granted;
  sim::ParsePermissionMode(options.permissions, &permissions);
  rt.device = std::make_unique<sim::SimDevice>(display, permissions);

  std::unique_ptr<Clock> clock;
  // The window measures its frames; headless runs and scenarios step a fixed time. A build
  // without a window host runs headless whatever is asked.
  const bool window = !options.headless && options.scenario.empty() && HasWindowHost();
  if (!options.headless && !window) Log::Info("no window in this build: running headless");
  if (window)
    clock = std::make_unique<MeasuredClock>();
  else
    clock = std::make_unique<FixedClock>(options.fixedStep);
  rt.engine = std::make_unique<Engine>(std::move(clock));
  Engine& engine = *rt.engine;

  engine.SetService<ISettingsStore>(rt.settings.get());
  rt.device->Install(engine);
  rt.http = std::make_shared<host::CurlHttpClient>();
  engine.SetService<IHttpClient>(rt.http.get());
  rt.application = std::make_unique<sim::DesktopApplication>(engine);
  engine.SetService<IApplication>(rt.application.get());

  // The UI's pointer events read the device's input after the device hook has advanced it.
  ui::UiSystem::Install(engine);

  TypeRegistry types;
  RegisterEngineTypes(types);
  RegisterSystemTypes(types);
  SceneDataOptions sdo;
  sdo.assetsDir = assets;
  if (!options.dataDir.empty()) sdo.overrides.push_back({"data/", options.dataDir});
  ApplyConfiguration(options, sdo);
  rt.sceneData = SceneData::Create(engine, std::move(types), sdo);
  bool ok = rt.sceneData->RegisterSceneFile("Main.json");
  ok = rt.sceneData->RegisterSceneFile("ARDetect.json") && ok;
  if (!ok || !engine.AuthoringErrors().empty()) {
    PrintAuthoringErrors(engine);
    return 2;
  }

  // Scenario runs: the runner drives input and time and decides the exit code.
  // Made before start-up, so that the script sees the start-up's log lines.
  std::unique_ptr<sim::ScenarioRunner> runner;
  if (!options.scenario.empty()) {
    sim::ScenarioCallbacks cb;
    cb.screenIndex = [] { return csUIManager::instance ? csUIManager::instance->iIndex : -1; };
    cb.elementCentre = [&engine](const std::string& path,
                                 std::string* error) -> std::optional<Vec2> {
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
      if (!dropdown) {
        *error = "no dropdown at " + path;
        return false;
      }
      dropdown->Choose(index);
      return true;
    };
    sim::ScenarioOptions so;
    so.step = options.fixedStep;
    if (options.maxSeconds) so.maxSeconds = *options.maxSeconds;
    runner = std::make_unique<sim::ScenarioRunner>(engine, rt.device->Input(), rt.settings.get(),
                                                   cb, so);
  }

  engine.LoadSceneNow("Main");
  if (!engine.AuthoringErrors().empty()) {
    PrintAuthoringErrors(engine);
    return 2;
  }

  if (options.printCatalogue) {
    if (!csData::instance) {
      std::fprintf(stderr, "tvar: the scene Main has no data hub\n");
      return 2;
    }
    std::fputs(CatalogueToJson(*csData::instance).c_str(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }

  if (runner) {
    sim::ScenarioResult result = runner->RunFile(options.scenario);
    if (!engine.AuthoringErrors().empty()) {
      PrintAuthoringErrors(engine);
      return 2;
    }
    if (result.exitCode != 0) std::fprintf(stderr, "tvar: %s\n", result.message.c_str());
    return result.exitCode;
  }


  // Headless: run frames on the fixed step until quit or --max-seconds.
  const double limit = options.maxSeconds.value_or(1e18);
  while (!engine.QuitRequested() && engine.Time() < limit - 1e-9) {
    engine.Frame();
    if (!engine.AuthoringErrors().empty()) {
      PrintAuthoringErrors(engine);
      return 2;
    }
  }
  if (options.summary) PrintSummary(stdout);
  return 0;
}

}  // namespace tvar::app
