// SPDX-License-Identifier: MIT
#include "base/date_time.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace velk {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Makes the year begin in March, so the leap day is the last day of the year; for example,
  // 2024-02-29 counts as day 365 of March-based year 2023.
  y -= m <= 2;
  // A floor division by 400 that is right for negative years too; each 400-year era has 146097
  // days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The day within the March-based year: March 1 gives (0*153+2)/5 + 0 = 0, and February 29 gives
  // (11*153+2)/5 + 28 = 365.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Moves the count's origin from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days within the era, which gives the year of era in 0..399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year, which undoes the shift made in
  // DaysFromCivil.
  year = static_cast<int>(y + (month <= 2));
}

// 1899-12-30 relative to 1970-01-01.
// A constant expression, so dates encoded while other files' statics are built are right too.
constexpr int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates toward zero, so this steps the quotient down by one: FloorDiv(-1,
  // 86400000) is -1, not 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // The Gregorian rule: 1900 is not a leap year, but 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[(month - 1) % 12];
}

TDateTime EncodeDate(int year, int month, int day) {
  // kEpochOffset is negative, so EncodeDate(1970, 1, 1) gives 0 - (-25569) = 25569.
  return static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  // Whole milliseconds in integers, then one division: the numerator is exact either way (far
  // below 2^53), so this is the value of the same sum taken in doubles, at half the latency.
  const int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + msec;
  // For example, 12:00 is 43,200,000 ms, and 43,200,000 / 86,400,000 = 0.5.
  return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, msec);
}

int64_t ToMilliseconds(TDateTime t) {
  return std::llround(t * static_cast<double>(kMsPerDay));
}

TDateParts DecodeDateTime(TDateTime t) {
  const int64_t ms = ToMilliseconds(t);
  // A floor division keeps rest in [0, kMsPerDay) for negative values as well: t = -0.25 gives
  // days = -1 and rest = 64,800,000, which is 18:00 on 1899-12-29.
  const int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  TDateParts p;
  // days counts from day 0, and adding kEpochOffset makes it count from 1970-01-01, as
  // CivilFromDays expects.
  CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
  p.Msec = static_cast<int>(rest % 1000);
  rest /= 1000;
  p.Second = static_cast<int>(rest % 60);
  rest /= 60;
  p.Minute = static_cast<int>(rest % 60);
  p.Hour = static_cast<int>(rest / 60);
  return p;
}

TDateTime DateOf(TDateTime t) {
  return static_cast<double>(FloorDiv(ToMilliseconds(t), kMsPerDay));
}

int HourOf(TDateTime t) {
  return DecodeDateTime(t).Hour;
}
int MinuteOf(TDateTime t) {
  return DecodeDateTime(t).Minute;
}

int DaysBetweenDates(TDateTime a, TDateTime b) {
  // Both dates are whole numbers, so the difference is exact before the cast.
  return static_cast<int>(std::fabs(DateOf(a) - DateOf(b)));
}

int64_t MinutesBetween(TDateTime a, TDateTime b) {
  return std::llabs(ToMilliseconds(a) - ToMilliseconds(b)) / 60000;
}

int64_t LocalToUnixSeconds(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  std::tm local{};
  local.tm_year = p.Year - 1900;
  local.tm_mon = p.Month - 1;
  local.tm_mday = p.Day;
  local.tm_hour = p.Hour;
  local.tm_min = p.Minute;
  local.tm_sec = p.Second;
  // Lets mktime decide whether daylight saving applies; milliseconds are dropped.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

}  // namespace velk
