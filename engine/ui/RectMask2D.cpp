/*
 * Registers the mask under its type name, with no fields.
 */
#include "engine/ui/RectMask2D.h"

namespace tvar::ui {

void RectMask2D::Describe(TypeTable<RectMask2D>& t) {
  t.Name("RectMask2D");
}

}  // namespace tvar::ui
