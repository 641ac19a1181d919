#pragma once
// The data hub: the one behaviour that holds the catalogue asset, the model dictionary built
// from the size table, the text rows built from the language table and the user choice. It is
// created with the first scene, registers itself as `instance` and survives scene loads; every
// other part of the app reaches it through `instance`.
//
// Thread: everything here runs on the frame thread.
//
// Start-up (OnCreate, which runs before any behaviour's OnStart):
//   - a hub created while another one lives destroys its own scene object and touches nothing
//     else (a scene holding a hub was loaded again);
//   - otherwise it becomes `instance`, builds the model dictionary (SetSizeData), then the text
//     rows (SetLangauge), then switches the diagnostics overlay: with isConsole it shows
//     objConsole and broadcasts "Init" beneath it, requiring a receiver; without, it hides
//     objConsole. Finally it marks its scene object to survive scene loads.
//
// Malformed authored data (a short size-table row, an integer field that does not parse, a
// language-table row with fewer texts than the catalogue has languages) is reported through
// Engine::ReportAuthoringError with the file, the line and the field; reading that table stops
// there, and the app exits with code 2 after start-up.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/Common.h"
#include "data/InsertionOrderedMap.h"
#include "platform/Content.h"
#include "platform/Content.h"
#include "platform/Scene.h"

// Model code -> model record, enumerated in the order in which the codes first occur in the
// size table.
using ContentDictionary = tvar::InsertionOrderedMap<std::string, Common::ContentInfo,
                                                    tvar::TransparentStringHash, std::equal_to<>>;

class csData : public tvar::Reflected<csData> {
 public:
  static void Describe(tvar::TypeTable<csData>& t);

  // The choice report record: the model code, the size index (not the diagonal) and the
  // installation type of the user choice.
  struct Data {
    std::string Model;
    std::int32_t Size = 0;
    std::int32_t Type = 0;
    Data() = default;
    Data(std::string model, std::int32_t size, std::int32_t type)
        : Model(std::move(model)), Size(size), Type(type) {}
  };

  // --- fields, in their declared order ---

  // The one data hub; reads as none before the first hub is created and once it is destroyed.
  static tvar::Ref<csData> instance;
  // The catalogue asset (scene data: a path to its JSON file, read by ReadCatalogueAsset).
  CommonData dataContent;
  // The model dictionary; rebuilt by SetSizeData, fixed after start-up except for the size
  // records' template references, which the package loader sets and clears.
  ContentDictionary dicContent;
  // The size table (scene data).
  std::shared_ptr<const tvar::TextAsset> dataSize;
  // The language table (scene data).
  std::shared_ptr<const tvar::TextAsset> dataLangauge;
  // The text rows: listLangauge[text id][language index], as stored ("##" and "\n" raw).
  std::vector<std::vector<std::string>> listLangauge;
  // Base address of the content server; scene data gives the real one. The placeholder lies
  // in a reserved domain, so that a forgotten setting never reaches anybody's server.
  std::string sBaseUrl = "https://content.invalid";
  // The statistics endpoint; the host is configuration (scene data or the command line).
  std::string sServerUrl = "https://stats.invalid/share/upload";
  // True until the AR screen has been shown once in this run.
  bool isFirstShow = true;
  // The user choice; replaced by a fresh one at the screen controller's start-up.
  Common::UserInfo userSetting;
  // The author's switch for the diagnostics overlay.
  bool isConsole = false;
  // The diagnostics overlay: the log console and the frame counter live on it or beneath it.
  tvar::Ref<tvar::SceneObject> objConsole;

  // The load queue: the cached models in the order their loads completed, oldest first.
  std::deque<std::string> listQueue;
  // The package cache: at most five packages, one per model code.
  std::map<std::string, std::shared_ptr<tvar::IContentPackage>, std::less<>> dicBundle;
  // The load task started last; cleared when a load completes successfully. After codes 101,
  // 102 and 103 it still names the ended task, which the next load stops to no effect.
  tvar::TaskHandle e;

  // --- operations ---

  // Builds dicContent from dataSize, filtered by the thumbnail whitelist of `instance`.
  void SetSizeData();
  // Builds listLangauge from dataLangauge.
  void SetLangauge();

  // Whitelist test: the first thumbnail entry with exactly this model code lists iSize.
  // False without an entry, and while there is no hub.
  static bool isCheck(std::string_view sModel, std::int32_t iSize);
  // The image of the first thumbnail entry with this model code; none without an entry, when
  // its image is none, or while there is no hub.
  static std::shared_ptr<tvar::Texture> GetThumnail(std::string_view sModel);
  // The catalogue asset's language list; null while there is no hub. The list belongs to the
  // hub and is fixed after start-up.
  static const std::vector<Common::LanguageInfo>* GetLanguageData();
  // The catalogue asset's product-line list; null while there is no hub.
  static const std::vector<Common::TypeInfo>* GetTypeData();
  // sName of the first product-line entry whose eType is `type`; null when there is none or
  // no hub.
  static const std::string* GetTypeDataName(Common::ContentType type);

  // Downloads the content package of sModel (data/csDataPackage.cpp). Stops the load started
  // before, if any: that load's callbacks are never called again. The first step runs inside
  // this call, so both callbacks may be called before it returns. `download` receives the
  // progress (0 to 1 while the transfer runs, then a ramp on frame time that may end up to one
  // frame's duration above 1); `action` receives one completion code: 0 loaded (the size
  // records hold the templates found), 101 model not in the dictionary (inside this call, no
  // progress), 102 network error (the error text is logged), 103 no package in the answer.
  // The five most recently loaded packages stay cached; the oldest is evicted after a sixth.
  // The content service is the engine's Service<tvar::IContentService>().
  void PackageLoad(std::string sModel, std::function<void(std::int32_t)> action,
                   std::function<void(float)> download);
  // Sends the user choice to sServerUrl as a form-escaped JSON record and logs the JSON
  // (data/csDataReport.cpp). Fire and forget: nothing waits for the answer or reads it.
  // The HTTP client is the engine's Service<tvar::IHttpClient>().
  void SendChoiceModel();

 protected:
  void OnCreate() override;

 private:
  // The load task of PackageLoad; parameters by value (the task outlives the call).
  tvar::FrameTask PackageLoad_Co(std::string sModel, std::function<void(std::int32_t)> action,
                                 std::function<void(float)> download);
  // Step 7 of a load: enters the package into the cache and evicts the oldest beyond five.
  void RecordPackage(const std::string& sModel, std::shared_ptr<tvar::IContentPackage> package);
};
