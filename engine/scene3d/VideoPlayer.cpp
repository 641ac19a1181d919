/*
 * Exposes the clip, looping, play and stop to scene data; the playing flag is not a field.
 */
#include "engine/scene3d/VideoPlayer.h"

namespace tvar {

void VideoPlayer::Describe(TypeTable<VideoPlayer>& t) {
  t.Name("VideoPlayer")
      .Field("clip", &VideoPlayer::clip)
      .Field("isLooping", &VideoPlayer::isLooping)
      .Op("Play", &VideoPlayer::Play)
      .Op("Stop", &VideoPlayer::Stop);
}

}  // namespace tvar
