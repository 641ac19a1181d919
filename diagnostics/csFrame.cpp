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
  const double seconds = DeltaTime();
  if (!(seconds > 0)) return;
  textLog->SetText(tvar::FormatN0(1.0 / seconds));
}
