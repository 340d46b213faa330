// SPDX-License-Identifier: MIT
// The daily report's settings, section [report] of RUDERADO.ini: whether it is sent, at which
// clock time, and the day of the last report sent (so it never goes twice). The channels it takes
// (key Channels) belong to the notifier's settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_env.h"
#include "base/date_time.h"

namespace velk {

struct TReportEst {
  uint8_t Use = 0;
  int32_t TimeMinutes = 6 * 60;  // minutes after midnight
};

// "6:00" or "06:00" → minutes after midnight; false for anything else.
bool ParseReportTime(std::string_view text, int32_t& minutes);
// "06:00".
std::string ReportTimeText(int32_t minutes);

// False after a logged failure; `est` keeps what it held. Absent keys take the defaults.
bool ReadReportEst(const TAppEnv& env, TReportEst& est);
bool WriteReportEst(const TAppEnv& env, const TReportEst& est);
// The day covered by the last report sent (0 = none), key LastSent of [report].
TDateTime ReadReportLastSent(const TAppEnv& env);
bool WriteReportLastSent(const TAppEnv& env, TDateTime day);

// The day whose report is due at `now`: yesterday once today's report time has come, otherwise
// the day before yesterday.
TDateTime DueReportDay(TDateTime now, int32_t timeMinutes);
// True, with the day in `day`, when a report is switched on and the due day is later than the
// last one sent: at the report time, and at start when the day's report is missing.
bool ReportDue(const TReportEst& est, TDateTime now, TDateTime lastSent, TDateTime& day);

}  // namespace velk
