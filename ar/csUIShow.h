#pragma once
// The AR screen (screen 4), one instance per orientation. The screen controller swaps the
// portrait and landscape instances as the device turns; the instance activated takes over the
// visible state of the one it replaces.

#include "platform/Scene.h"

class csUIShow : public tvar::Reflected<csUIShow> {
 public:
  static void Describe(tvar::TypeTable<csUIShow>& t);

  // Prepares the screen once at start-up and hides it.
  void Init();
  // Shows the screen. isReset: start afresh; csUIShowThis: the instance shown before (may be
  // this one, or none), whose visible state this one takes over.
  void Active(bool isReset, tvar::Ref<csUIShow> csUIShowThis);

  // How this instance was activated last; for the controller's tests and the AR screen.
  bool lastReset = false;
  tvar::Ref<csUIShow> lastPrevious;
  int activations = 0;
};
