#pragma once
// The local clock from the system's real-time clock and time zone.

#include "platform/Clock.h"

namespace tvar::host {

class SystemLocalClock final : public ILocalClock {
 public:
  LocalDateTime Now() const override;
};

}  // namespace tvar::host
