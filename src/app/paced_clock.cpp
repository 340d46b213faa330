// SPDX-License-Identifier: MIT
#include "app/paced_clock.h"

#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace velk {

bool ParseClockPace(const std::string& text, TClockPace& pace) {
  const size_t colon = text.find(':');
  // The colon must be neither first nor last, so "5:" and ":5" are refused.
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  char* end = nullptr;
  const std::string anchor = text.substr(0, colon);
  const std::string factor = text.substr(colon + 1);
  const double a = std::strtod(anchor.c_str(), &end);
  // `*end` must be the terminator, so "12x" is refused and not read as 12.
  if (*end != '\0' || !std::isfinite(a)) return false;
  const double f = std::strtod(factor.c_str(), &end);
  if (*end != '\0' || !std::isfinite(f) || f <= 0) return false;
  pace = {a, f};
  return true;
}

TDateTime PacedClock::LocalTime(double seconds) {
  const double whole = std::floor(seconds);
  const time_t t = static_cast<time_t>(whole);
  std::tm local{};
  localtime_r(&t, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>((seconds - whole) * 1000));
}

TDateTime PacedClock::Now() const {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const double real = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  // Time past the anchor is stretched by Factor. With anchor 1000, factor 60 and a real time of
  // 1010, the clock reads 1000 + 10 × 60 = 1600 seconds.
  return LocalTime(pace_.Anchor + (real - pace_.Anchor) * pace_.Factor);
}

}  // namespace velk
