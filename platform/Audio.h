#pragma once
// Media kind, sound: an audio source component (engine/AudioSource.h) plays its clip through
// the host's audio output.

#include <string>

#include "engine/AudioSource.h"

namespace tvar {

class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  // Starts the named clip at volume 0 to 1, mixed over anything playing, and returns at once.
  // An unknown clip is logged and not played.
  virtual void Play(const std::string& clip, float volume) = 0;
};

}  // namespace tvar
