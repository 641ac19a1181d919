#pragma once
// Local clock kind: the local date and time now, to the millisecond. Behaviours time their
// animations with the engine's frame time; this clock is for names and stamps only.

namespace tvar {

struct LocalDateTime {
  int year = 0;
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60 (a leap second)
  int millisecond = 0;
  constexpr bool operator==(const LocalDateTime&) const = default;
};

class ILocalClock {
 public:
  virtual ~ILocalClock() = default;
  virtual LocalDateTime Now() const = 0;
};

}  // namespace tvar
