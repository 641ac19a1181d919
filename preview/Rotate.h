#pragma once
// A spinner: while its object is shown, it turns the object about its local vertical axis at
// rotSpeed degrees per second of frame time. Each frame it keeps only the yaw, so any tilt or
// roll is dropped on the first frame. Scene data places it; nothing else refers to it.

#include "platform/Scene.h"

class Rotate : public tvar::Reflected<Rotate> {
 public:
  static void Describe(tvar::TypeTable<Rotate>& t);

  float rotSpeed = 250;  // degrees per second

 protected:
  void OnUpdate() override;
};
