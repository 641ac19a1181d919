#pragma once
// A video player's state: which clip, whether it plays. Decoding and drawing frames belong to
// a media host that reads this state; on this platform nothing is decoded.

#include <string>

#include "engine/Component.h"

namespace tvar {

class VideoPlayer : public Reflected<VideoPlayer, Component> {
 public:
  static void Describe(TypeTable<VideoPlayer>& t);

  std::string clip;  // what the package's extras.video names; may be empty
  bool isLooping = true;

  void Play() { playing_ = true; }
  void Stop() { playing_ = false; }
  bool IsPlaying() const { return playing_; }

 private:
  bool playing_ = false;
};

}  // namespace tvar
