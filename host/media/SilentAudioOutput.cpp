/*
 * Records and logs plays of known clips; GenerateClip runs only to check the name, and its samples
 * are dropped.
 */
#include "host/media/SilentAudioOutput.h"

#include "engine/Log.h"
#include "host/media/GeneratedClips.h"

namespace tvar::host {

void SilentAudioOutput::Play(const std::string& clip, float) {
  if (!GenerateClip(clip, 48000)) {
    Log::Warning("audio: no clip named \"" + clip + "\"");
    return;
  }
  played_.push_back(clip);
  Log::Info("audio: " + clip + " played (silent)");
}

}  // namespace tvar::host
