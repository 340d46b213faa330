// SPDX-License-Identifier: MIT
// The daily report's settings, section [report] of RUDERADO.ini: whether it is sent, at which
// clock time, by which channels, and the day of the last report sent (so it never goes twice).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_env.h"
#include "base/date_time.h"

namespace velk {

// The channels a report can take, as bits of TReportEst::Channels.
enum TReportChannel : uint8_t {
  kReportMail = 1,
  kReportLine = 2,
  kReportNtfy = 4,
  kReportWebhook = 8,
};
inline constexpr uint8_t kReportAllChannels =
    kReportMail | kReportLine | kReportNtfy | kReportWebhook;

struct TReportEst {
  uint8_t Use = 0;
  int32_t TimeMinutes = 6 * 60;  // minutes after midnight
  // The chosen channels; 0 = every channel that is set up.
  uint8_t Channels = 0;
};

// "mail,line" → bits; unknown names are left out. Empty text gives 0 (every channel).
uint8_t ParseReportChannels(std::string_view text);
// The bits as the key's text, in the fixed order mail, line, ntfy, webhook ("" for 0).
std::string ReportChannelsText(uint8_t channels);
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
