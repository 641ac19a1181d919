#pragma once
// The presentation component that every shown model instance gets: it finds the model's still
// picture (the shown descendant named "Image") and its video part (the shown descendant named
// "Video", with its video player), gives the picture a self-lit specular look on the picture's
// own copy of its material, and starts with the video part hidden.
//
// Added at run time to the root of a fresh instance, then Init(true) is called once. The
// component owns nothing: the parts belong to the model, and the component goes with it.

#include "platform/Render.h"
#include "platform/Scene.h"

class csContent : public tvar::Reflected<csContent> {
 public:
  static void Describe(tvar::TypeTable<csContent>& t);

  // The still picture, once Init found it.
  tvar::Ref<tvar::SceneObject> objImage;
  // The video player on the video part, once Init found it (none when that part has none).
  tvar::Ref<tvar::VideoPlayer> videoPlayer;

  // Looks through the model's shown objects in pre-order (the last match of each name wins),
  // switches the picture's material, shows the picture when isView, hides the video part.
  void Init(bool isView);
  // Hides the picture, shows the video part and starts it.
  void Play();
  // Shows the picture, hides the video part and stops it.
  void Stop();
};
