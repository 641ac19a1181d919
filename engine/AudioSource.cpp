/*
 * Play hands the clip and volume of that moment to the audio service, which it looks up afresh on
 * each call.
 */
#include "engine/AudioSource.h"

#include "engine/Engine.h"
#include "platform/Audio.h"

namespace tvar {

void AudioSource::Describe(TypeTable<AudioSource>& t) {
  t.Name("AudioSource")
      .Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Op("Play", &AudioSource::Play);
}

void AudioSource::Play() {
  ++plays_;
  Engine* engine = GetEngine();
  if (!engine) return;
  if (IAudioOutput* out = engine->Service<IAudioOutput>()) out->Play(clip, volume);
}

}  // namespace tvar
