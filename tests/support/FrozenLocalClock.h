#pragma once
// A local clock that shows the time it is set to until it is set again: photos taken in the
// same millisecond, or at a chosen date.

#include "platform/Clock.h"

namespace tvar::test {

class FrozenLocalClock final : public ILocalClock {
 public:
  explicit FrozenLocalClock(LocalDateTime t = {2026, 12, 23, 21, 5, 9, 42}) : now_(t) {}
  LocalDateTime Now() const override { return now_; }
  void Set(LocalDateTime t) { now_ = t; }

 private:
  LocalDateTime now_;
};

}  // namespace tvar::test
