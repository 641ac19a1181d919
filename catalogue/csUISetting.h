#pragma once
// The settings screen (screen 2): language, version line, web page.

#include "platform/Scene.h"

class csUISetting : public tvar::Reflected<csUISetting> {
 public:
  static void Describe(tvar::TypeTable<csUISetting>& t);

  // Prepares the screen once at start-up and hides it.
  void Init();
  // Shows the screen and refreshes it.
  void Active();
};
