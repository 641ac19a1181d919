#pragma once
// An audio source: a component that plays its clip through the engine's IAudioOutput service
// (platform/Audio.h). The clip is a name that the audio host knows ("shutter"); scene data
// sets it. Without an audio service a play is counted and nothing sounds.

#include <string>

#include "engine/Component.h"

namespace tvar {

class AudioSource : public Reflected<AudioSource, Component> {
 public:
  static void Describe(TypeTable<AudioSource>& t);

  std::string clip;
  float volume = 1.0f;

  void Play();
  // Plays so far, for tests and diagnostics.
  int PlayCount() const { return plays_; }

 private:
  int plays_ = 0;
};

}  // namespace tvar
