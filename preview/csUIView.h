#pragma once
// The 3D preview screen (screen 3): size and installation type, download progress.

#include "platform/Scene.h"

class csUIView : public tvar::Reflected<csUIView> {
 public:
  static void Describe(tvar::TypeTable<csUIView>& t);

  // Prepares the screen once at start-up and hides it.
  void Init();
  // Shows the screen and refreshes it.
  void Active(bool isReset);
};
