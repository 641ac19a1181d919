/*
 * Reads the real-time clock once, so the milliseconds and the calendar fields belong to the same
 * instant.
 */
#include "host/capture/SystemLocalClock.h"

#include <ctime>

namespace tvar::host {

LocalDateTime SystemLocalClock::Now() const {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  LocalDateTime t;
  // tm counts years from 1900 and months from 0.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

}  // namespace tvar::host
