// SPDX-License-Identifier: MIT
// The alarm keys of the settings files: [alarm] of RoomEst<N>.ini per room, [notify] of
// RUDERADO.ini for the channels. Written key by key into the existing files, like the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alarms/alarm_rules.h"
#include "base/app_env.h"

namespace velk {

// How alarms reach the grower (RUDERADO.ini, section [notify]). Everything is off by default.
struct TNotifyEst {
  uint8_t Beep = 0;
  std::string MailUrl;  // smtp://host:587 (STARTTLS when offered) or smtps://host:465
  std::string MailUser;
  std::string MailPassword;
  std::string MailFrom;
  std::string MailTo;         // addresses separated by ","
  std::string Webhook;        // http or https URL
  int32_t ReminderHours = 6;  // 0 = no reminder
};

struct TAlarmSettings {
  TAlarmEst Room[kRoomSlots];
  TNotifyEst Notify;
};

inline constexpr int32_t kReminderHoursMax = 8760;

// Each returns false after a logged failure; the values keep what they held for what was not
// read. A missing file gives the defaults.
bool ReadAlarmEst(const TAppEnv& env, int slot, TAlarmEst& est);
bool WriteAlarmEst(const TAppEnv& env, int slot, const TAlarmEst& est);
// The file is narrowed to owner-only access (0600) whenever it holds a password.
bool ReadNotifyEst(const TAppEnv& env, TNotifyEst& est);
bool WriteNotifyEst(const TAppEnv& env, const TNotifyEst& est);
// UpperLimit<i> and LowerLimit<i> of [data] alone, the other keys left as they are.
bool WriteItemLimits(const TAppEnv& env, int slot, const TRoomEst& room);
void ReadAllAlarmEst(const TAppEnv& env, TAlarmSettings& settings);

// The addresses of MailTo: split at ",", trimmed, empty ones dropped.
std::vector<std::string> SplitMailTo(std::string_view text);

}  // namespace velk
