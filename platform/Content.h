#pragma once
// Content package kind: a downloaded package of named object templates. A request is polled
// once per frame by the frame thread, like an HTTP request, and yields a package or none.

#include <memory>
#include <string>

#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"

namespace tvar {

// An object template owned by a package. Reads as none once the package is unloaded.
using TemplateHandle = Ref<SceneObject>;

class IContentPackage {
 public:
  virtual ~IContentPackage() = default;
  // The template with this root name, or none.
  virtual TemplateHandle FindTemplate(const std::string& name) const = 0;
  // Unloads the package with every template and resource taken from it; handles read none.
  virtual void Unload() = 0;
};

class IPackageRequest {
 public:
  virtual ~IPackageRequest() = default;
  virtual float Progress() const = 0;
  virtual bool IsDone() const = 0;
  virtual bool IsNetworkError() const = 0;
  virtual std::string ErrorText() const = 0;
  // The package, once done without a network error; none when the answer was not a package
  // (an error status, a body that does not parse, an unsafe package). Taken once.
  virtual std::unique_ptr<IContentPackage> TakePackage() = 0;
};

class IContentService {
 public:
  virtual ~IContentService() = default;
  // Starts fetching and parsing the package at url. Never blocks, never returns null.
  virtual std::shared_ptr<IPackageRequest> Request(const std::string& url) = 0;
  // Asks the platform to give unused memory back to the system now.
  virtual void ReclaimMemory() = 0;
};

}  // namespace tvar
