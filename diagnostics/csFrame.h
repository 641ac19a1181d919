#pragma once
// The frame counter: shows the rate of the last frame, 1 / its duration, as a whole number
// with digit grouping ("N0": halves away from zero, comma separator) in the text element on
// its own scene object. Nothing is averaged. Inert until the data hub's broadcast "Init"
// reaches it. A frame of zero duration (a paused time scale) leaves the text as it was.

#include "platform/Ui.h"
#include "platform/Scene.h"

class csFrame : public tvar::Reflected<csFrame> {
 public:
  static void Describe(tvar::TypeTable<csFrame>& t);

  // Set by Init; until then the counter does nothing.
  bool isActive = false;
  // The text element on the counter's own object.
  tvar::Ref<tvar::ui::Text> textLog;

  void Init();

 protected:
  void OnUpdate() override;
};
