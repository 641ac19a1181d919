#pragma once
// The desktop content service: a package request is an HTTP GET through the engine's HTTP
// client, then parsing and template building on one worker thread of this service, never on
// the frame thread.
//
// A request as the frame thread sees it:
// - Progress(), IsNetworkError() and ErrorText() are the HTTP request's own.
// - IsDone() turns true only once the transfer has ended and, when there is a body to parse,
//   parsing has finished. The body is handed to the worker on the first poll (IsDone or
//   TakePackage) that finds the transfer over; the loader polls every frame.
// - TakePackage() yields the package once; none after a network error, an error status
//   (anything but 2xx), a body over the size cap, a body that does not parse or an unsafe
//   package, or a package whose decoded images would take the total of the packages still
//   loaded past maxResidentImageBytes. Each of those logs one warning line naming the address and
//   the reason.
// - A package that has parsed is shown to the package-ready hook (SetPackageReadyHook) on that
//   poll, before TakePackage can yield it: the host makes its textures' and meshes' GPU copies
//   in the frames before the one that first draws the model.
// Dropping a request abandons it: its transfer is abandoned with the HTTP request, and a parse
// not yet started is skipped.
//
// Lifetime: the HTTP client must outlive the service. Destroying the service stops the worker;
// requests still waiting for it end as done without a package.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/content/ContentOptions.h"
#include "host/content/ContentPackage.h"
#include "platform/Content.h"
#include "platform/Http.h"

namespace tvar::host {

class ContentService final : public IContentService {
 public:
  explicit ContentService(IHttpClient& http, ContentOptions options = {});
  ~ContentService() override;
  ContentService(const ContentService&) = delete;
  ContentService& operator=(const ContentService&) = delete;

  std::shared_ptr<IPackageRequest> Request(const std::string& url) override;
  // Gives freed heap memory back to the system (malloc_trim).
  void ReclaimMemory() override;

  // Called on the frame thread, from the request's poll, with each package that has parsed
  // and passed every check, once. The package is the request's until TakePackage: the hook
  // may read it (its textures and meshes) but keeps no pointer to it.
  using PackageReadyHook = std::function<void(const ContentPackage&)>;
  void SetPackageReadyHook(PackageReadyHook hook);

  const ContentOptions& Options() const { return options_; }
  // For tests and measurements.
  std::size_t ReclaimCount() const { return reclaims_; }
  std::size_t PackagesParsed() const;
  // Decoded image bytes of the packages handed out and not yet unloaded or destroyed.
  std::uint64_t ResidentImageBytes() const;

  struct Worker;  // the parse thread; internal, shared with the requests it serves

 private:
  IHttpClient& http_;
  ContentOptions options_;
  std::shared_ptr<Worker> worker_;
  std::size_t reclaims_ = 0;
};

}  // namespace tvar::host
