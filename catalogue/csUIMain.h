#pragma once
// The catalogue screen (screen 1): product-line tabs and model cards.

#include "platform/Scene.h"

class csUIMain : public tvar::Reflected<csUIMain> {
 public:
  static void Describe(tvar::TypeTable<csUIMain>& t);

  // Prepares the screen once at start-up and hides it.
  void Init();
  // Shows the screen and refreshes it.
  void Active();
};
