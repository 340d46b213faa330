// SPDX-License-Identifier: MIT
#include "season_clock.h"

#include "base/date_time.h"

namespace velk::season {
namespace {

constexpr int64_t kHourMs = 3'600'000;

// The day count of the last Sunday of a month (day 0, 30 December 1899, was a Saturday).
int64_t LastSunday(int year, int month) {
  const auto last = static_cast<int64_t>(EncodeDate(year, month, DaysInMonth(year, month)));
  return last - (last + 6) % 7;
}

}  // namespace

int64_t ZoneOffsetMs(TZone zone, int64_t utcMs) {
  if (zone == TZone::Tokyo) return 9 * kHourMs;
  // Central European summer time: from 01:00 UTC of the last Sunday of March to 01:00 UTC of the
  // last Sunday of October.
  const int year = DecodeDateTime(static_cast<double>(utcMs) / kMsPerDay).Year;
  const int64_t begin = LastSunday(year, 3) * kMsPerDay + kHourMs;
  const int64_t end = LastSunday(year, 10) * kMsPerDay + kHourMs;
  return utcMs >= begin && utcMs < end ? 2 * kHourMs : kHourMs;
}

}  // namespace velk::season
