// The content package loader under fuzzing: any bytes go to ParsePackage; a package that comes
// out is instantiated into a scene template by template, then unloaded. The limits are smaller
// than the app's so that the fuzzer spends its time on structure, not on decoding big images.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Engine.h"
#include "host/content/PackageParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tvar::Engine engine;
  tvar::host::ContentOptions options;
  options.maxPackageBytes = 4u * 1024 * 1024;
  options.imageLimits = {1024, 1024};
  options.maxDecodedImageBytes = 16u * 1024 * 1024;
  options.maxGeometryBytes = 16u * 1024 * 1024;
  tvar::host::PackageParseResult r =
      tvar::host::ParsePackage(std::span<const std::uint8_t>(data, size), options);
  if (r.package) {
    for (const std::string& name : r.package->TemplateNames()) {
      tvar::TemplateHandle t = r.package->FindTemplate(name);
      if (t) engine.Destroy(engine.Instantiate(*t));
    }
    r.package->Unload();
    engine.RunFrames(1);  // releases what was destroyed
  }
  return 0;
}
