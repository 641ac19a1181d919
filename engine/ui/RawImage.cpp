/*
 * Registers the texture and uvRect fields, then those shared by graphics.
 */
#include "engine/ui/RawImage.h"

namespace tvar::ui {

void RawImage::Describe(TypeTable<RawImage>& t) {
  t.Name("RawImage").Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect);
  DescribeGraphic(t);
}

}  // namespace tvar::ui
