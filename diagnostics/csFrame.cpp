#include "diagnostics/csFrame.h"

#include "data/NumberFormat.h"

void csFrame::Describe(tvar::TypeTable<csFrame>& t) {
  t.Name("csFrame").Op("Init", &csFrame::Init);
}

void csFrame::Init() {
  isActive = true;
  textLog = GetComponent<tvar::ui::Text>();
}

void csFrame::OnUpdate() {
  if (!isActive || !textLog) return;
  const float seconds = DeltaTime();
  if (!(seconds > 0)) return;
  // The rate in single precision, like the frame time it comes from: a 0.4 s frame is 2.5
  // frames per second there (2.4999999 in double) and shows 3.
  const float rate = 1.0f / seconds;
  textLog->SetText(tvar::FormatN0(rate));
}
