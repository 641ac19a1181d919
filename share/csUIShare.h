#pragma once
// The capture and share screen (screen 5), one instance per orientation.

#include "platform/Scene.h"

class csUIShare : public tvar::Reflected<csUIShare> {
 public:
  static void Describe(tvar::TypeTable<csUIShare>& t);

  // Prepares the screen once at start-up and hides it.
  void Init();
  // Shows the screen and refreshes it.
  void Active();
};
