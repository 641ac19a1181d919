#pragma once
// The app's sounds, generated in code rather than shipped as files: mono float samples in
// -1 to 1 at a given rate. "shutter" is a camera shutter: two short, bright clicks of filtered
// noise (the curtain opening and closing) over a soft low thump, about a fifth of a second.

#include <optional>
#include <string>
#include <vector>

namespace tvar::host {

// The samples of a named clip; none for a name this host does not know. The same name and
// rate always give the same samples.
std::optional<std::vector<float>> GenerateClip(const std::string& name, int sampleRate);

}  // namespace tvar::host
