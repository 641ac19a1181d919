#pragma once
// Audio for headless runs: nothing sounds, but every play is recorded (and logged as
// "audio: CLIP played (silent)"), so that runs and tests can see that a sound was played. An
// unknown clip is logged and not recorded, as the window's output does.
//
// Thread: the frame thread.

#include <string>
#include <vector>

#include "platform/Audio.h"

namespace tvar::host {

class SilentAudioOutput final : public IAudioOutput {
 public:
  void Play(const std::string& clip, float volume) override;
  const std::vector<std::string>& Played() const { return played_; }

 private:
  std::vector<std::string> played_;
};

}  // namespace tvar::host
