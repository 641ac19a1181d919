/*
 * Play opens the device through Open, finds the clip in a cache filled at the device's rate, and
 * queues a volume-scaled copy. If Open fails, the play goes to fallback_ instead. Open must run
 * before a clip is generated, because it settles rate_.
 */
#include "host/media/SdlAudioOutput.h"

#include <SDL.h>

#include <algorithm>

#include "engine/Log.h"
#include "host/media/GeneratedClips.h"

namespace tvar::host {

SdlAudioOutput::~SdlAudioOutput() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SdlAudioOutput::Open() {
  // A failed first attempt is final: later calls return false without retrying or logging again.
  if (tried_) return device_ != 0;
  tried_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("audio: no sound (") + SDL_GetError() +
                 "); plays are recorded silently");
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = rate_;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    Log::Warning(std::string("audio: no sound device (") + SDL_GetError() +
                 "); plays are recorded silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Clips must be generated at the rate obtained, which may differ from the request: at 44100 Hz,
  // 0.2 s is 8820 samples.
  rate_ = have.freq;
  // SDL opens devices paused; the queue would not drain without this.
  SDL_PauseAudioDevice(device_, 0);
  Log::Info(
      "audio: " + std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?") +
      " at " + std::to_string(rate_) + " Hz");
  return true;
}

void SdlAudioOutput::Play(const std::string& clip, float volume) {
  if (!Open()) {
    fallback_.Play(clip, volume);
    return;
  }
  auto it = clips_.find(clip);
  if (it == clips_.end()) {
    std::optional<std::vector<float>> samples = GenerateClip(clip, rate_);
    if (!samples) {
      Log::Warning("audio: no clip named \"" + clip + "\"");
      return;
    }
    it = clips_.emplace(clip, std::move(*samples)).first;
  }
  // Scaling a copy keeps the cached clip at full level for later plays.
  std::vector<float> scaled = it->second;
  const float g = std::clamp(volume, 0.0f, 1.0f);
  for (float& s : scaled)
    s *= g;
  // A new play replaces what is still queued instead of waiting behind it.
  SDL_ClearQueuedAudio(device_);
  // SDL copies the samples, so scaled may die on return.
  if (SDL_QueueAudio(device_, scaled.data(), static_cast<Uint32>(scaled.size() * sizeof(float))) !=
      0)
    Log::Warning(std::string("audio: ") + clip + " not played: " + SDL_GetError());
}

}  // namespace tvar::host
