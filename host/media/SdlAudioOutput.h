#pragma once
// Audio in the window: SDL2's audio device, opened at the first play (48 kHz mono float) and
// fed by SDL's queue; clips are generated once and kept. When no device can be opened (no
// sound server, no card) the output says so in one log line and from then on records plays
// silently, as headless runs do. SDL headers stay inside SdlAudioOutput.cpp.
//
// Thread: the frame thread; SDL's own thread plays the queue.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/media/SilentAudioOutput.h"
#include "platform/Audio.h"

namespace tvar::host {

class SdlAudioOutput final : public IAudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void Play(const std::string& clip, float volume) override;
  bool HasDevice() const { return device_ != 0; }

 private:
  bool Open();

  std::uint32_t device_ = 0;
  bool tried_ = false;
  int rate_ = 48000;
  std::map<std::string, std::vector<float>> clips_;
  SilentAudioOutput fallback_;
};

}  // namespace tvar::host
