// SPDX-License-Identifier: MIT
#include "web/web_time.h"

#include <cstdint>
#include <cstdio>

namespace velk {

int LocalOffsetMinutes(TDateTime t) {
  const int64_t instant = LocalToUnixSeconds(t);
  if (instant == -1) return 0;
  // The same wall-clock time read as UTC (day 25569 is 1970-01-01), minus the instant it stands
  // for locally.
  constexpr int64_t kUnixEpochDay = 25569;
  const int64_t wall = ToMilliseconds(t) / 1000 - kUnixEpochDay * 86400;
  return static_cast<int>((wall - instant) / 60);
}

std::string IsoDateTime(TDateTime t) {
  return IsoDateTime(t, LocalOffsetMinutes(t));
}

std::string IsoDateTime(TDateTime t, int offsetMinutes) {
  // Whole seconds, rounded from milliseconds.
  const int64_t ms = (ToMilliseconds(t) + 500) / 1000 * 1000;
  const TDateParts p = DecodeDateTime(static_cast<double>(ms) / static_cast<double>(kMsPerDay));
  const int off = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", p.Year % 10000,
                p.Month, p.Day, p.Hour, p.Minute, p.Second, offsetMinutes < 0 ? '-' : '+',
                (off / 60) % 100, off % 60);
  return text;
}

}  // namespace velk
