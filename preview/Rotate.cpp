/*
 * Adds rotSpeed times the frame time to the yaw; at 250, a 0.02 s frame adds 5 degrees.
 */
#include "preview/Rotate.h"

void Rotate::Describe(tvar::TypeTable<Rotate>& t) {
  t.Name("Rotate").Field("rotSpeed", &Rotate::rotSpeed);
}

void Rotate::OnUpdate() {
  tvar::Transform& tr = Owner()->transform;
  const tvar::Vec3 euler = tr.LocalEulerAngles();
  tr.SetLocalEulerAngles({0, euler.y + DeltaTime() * rotSpeed, 0});
}
