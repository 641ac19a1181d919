// The content package loader of the data hub: PackageLoad, its load task and the package cache.
#include <cctype>
#include <exception>

#include "data/csData.h"
#include "platform/Log.h"

namespace {

constexpr size_t kCachedPackages = 5;

std::string LowerCase(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void csData::PackageLoad(std::string sModel, std::function<void(std::int32_t)> action,
                         std::function<void(float)> download) {
  // One load at a time: the superseded task never resumes, so it never calls back again.
  if (e) e.Stop();
  e = StartTask(PackageLoad_Co(std::move(sModel), std::move(action), std::move(download)));
}

// Step by step as the hub's contract says: the first step inside PackageLoad, then one step
// per frame. The request is held by this frame only; stopping the task drops it (the transfer
// is abandoned).
tvar::FrameTask csData::PackageLoad_Co(std::string sModel, std::function<void(std::int32_t)> onCode,
                                       std::function<void(float)> onProgress) {
  // A caller may pass empty callbacks; they are then not called.
  auto action = [&onCode](std::int32_t code) {
    if (onCode) onCode(code);
  };
  auto download = [&onProgress](float value) {
    if (onProgress) onProgress(value);
  };
  const Common::ContentInfo* info = dicContent.Find(sModel);
  if (!info) {
    action(101);
    co_return;
  }
  // Joined as plain text: a base address ending in "/" gives "//Android/".
  const std::string url = sBaseUrl + "/Android/" + LowerCase(info->sModel);
  tvar::Log::Info(url);

  tvar::IContentService* service = GetEngine()->Service<tvar::IContentService>();
  std::shared_ptr<tvar::IPackageRequest> request;
  if (service) {
    request = service->Request(url);
  } else {
    tvar::Log::Error("PackageLoad: no content service is registered with the engine");
  }
  // Without a service the load runs as one that failed with a network error at once.
  auto done = [&] { return !request || request->IsDone(); };

  float fProgress = 0;
  fProgress = request ? request->Progress() : 0.0f;
  download(fProgress);
  co_await tvar::NextFrame();

  // Transfer steps, until the first frame that finds the request done.
  for (;;) {
    if (done()) {
      fProgress += DeltaTime();
      download(fProgress);
      co_await tvar::NextFrame();
      break;
    }
    fProgress = request->Progress();
    download(fProgress);
    co_await tvar::NextFrame();
  }
  // Ramp steps: about one second of frame time in all.
  while (fProgress < 1) {
    fProgress += DeltaTime();
    download(fProgress);
    co_await tvar::NextFrame();
  }

  // Completion.
  if (!request || request->IsNetworkError()) {
    tvar::Log::Info(request ? request->ErrorText() : std::string("no content service"));
    action(102);
    co_return;
  }
  std::shared_ptr<tvar::IContentPackage> package = request->TakePackage();
  if (!package) {
    action(103);
    co_return;
  }
  request.reset();

  if (Common::ContentInfo* model = dicContent.Find(sModel); model && model->listSize) {
    for (Common::ContentInfoSize& size : *model->listSize) {
      const std::string base = std::to_string(size.iSize) + sModel;
      if (tvar::TemplateHandle t = package->FindTemplate(base + "_Stand_Prefab"))
        size.objContentStand = t;
      if (tvar::TemplateHandle t = package->FindTemplate(base + "_Wall_Prefab"))
        size.objContentWall = t;
    }
  }
  // The callback may start the next load; only our own handle is cleared.
  const tvar::TaskHandle self = e;
  action(0);
  if (e == self) e = {};

  try {
    RecordPackage(sModel, std::move(package));
  } catch (const std::exception&) {
    // Recording is best effort: code 0 has been sent and stands.
  }
}

void csData::RecordPackage(const std::string& sModel,
                           std::shared_ptr<tvar::IContentPackage> package) {
  tvar::IContentService* service =
      GetEngine() ? GetEngine()->Service<tvar::IContentService>() : nullptr;
  if (auto cached = dicBundle.find(sModel); cached != dicBundle.end()) {
    // A reload of a cached model (its chosen size had neither template). The cache holds one
    // package per model: the new one takes the old one's place and its place in the queue.
    // The size records point at the new templates wherever the new package has them.
    std::shared_ptr<tvar::IContentPackage> old = std::move(cached->second);
    cached->second = std::move(package);
    if (old) old->Unload();
    if (service) service->ReclaimMemory();
    return;
  }
  listQueue.push_back(sModel);
  dicBundle.emplace(sModel, std::move(package));

  if (listQueue.size() > kCachedPackages) {
    const std::string oldest = listQueue.front();
    listQueue.pop_front();
    if (Common::ContentInfo* model = dicContent.Find(oldest); model && model->listSize) {
      for (Common::ContentInfoSize& size : *model->listSize) {
        size.objContentStand = nullptr;
        size.objContentWall = nullptr;
      }
    }
    if (auto it = dicBundle.find(oldest); it != dicBundle.end()) {
      if (it->second) it->second->Unload();
      dicBundle.erase(it);
    }
    if (service) service->ReclaimMemory();
  }
}
