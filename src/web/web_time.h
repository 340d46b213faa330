// SPDX-License-Identifier: MIT
// Local clock times in ISO 8601 with the offset of this PC's time zone at that time.
#pragma once

#include <cstdint>
#include <string>

#include "base/date_time.h"

namespace velk {

// Minutes east of UTC of the local time zone at the local time `t`.
int LocalOffsetMinutes(TDateTime t);
// "2020-11-13T09:05:00+09:00" (seconds rounded from milliseconds).
std::string IsoDateTime(TDateTime t);
// The same with a known offset (no time-zone look-up): for loops over many records.
std::string IsoDateTime(TDateTime t, int offsetMinutes);

// ISO times of many records in a row: the date text is made once per day and the time zone's offset
// looked up once per hour; the rest is written digit by digit.
class TIsoWriter {
 public:
  void Append(std::string& out, TDateTime t) {
    const int64_t ms = ToMilliseconds(t);
    const int64_t sec = (ms >= 0 ? ms + 500 : ms - 499) / 1000;
    const int64_t day = sec >= 0 ? sec / 86400 : -((-sec + 86399) / 86400);
    const int64_t hour = sec >= 0 ? sec / 3600 : -((-sec + 3599) / 3600);
    if (hour != hour_) {
      hour_ = hour;
      const std::string iso = IsoDateTime(static_cast<double>(sec) / 86400.0);
      offset_ = iso.substr(19);
      if (day != day_) {
        day_ = day;
        date_ = iso.substr(0, 11);  // "yyyy-mm-ddT"
      }
    }
    const auto rest = static_cast<int>(sec - day * 86400);
    char text[8] = {Digit(rest / 36000),      Digit(rest / 3600 % 10), ':',
                    Digit(rest % 3600 / 600), Digit(rest % 600 / 60),  ':',
                    Digit(rest % 60 / 10),    Digit(rest % 10)};
    out += date_;
    out.append(text, sizeof text);
    out += offset_;
  }

 private:
  static char Digit(int v) { return static_cast<char>('0' + v); }
  int64_t day_ = INT64_MIN;
  int64_t hour_ = INT64_MIN;
  std::string date_;
  std::string offset_;
};

}  // namespace velk
