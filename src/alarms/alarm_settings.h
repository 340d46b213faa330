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

// The channels as bits, for the choice of channels per kind of message.
enum TNotifyChannelBit : uint8_t {
  kChannelMail = 1,
  kChannelWebhook = 2,
  kChannelLine = 4,
  kChannelNtfy = 8,
};
inline constexpr uint8_t kAllNotifyChannels =
    kChannelMail | kChannelWebhook | kChannelLine | kChannelNtfy;
inline constexpr char kLineDefaultUrl[] = "https://api.line.me/v2/bot/message/push";

// How alarms and reports reach the grower (RUDERADO.ini, section [notify]; the report's choice of
// channels is `Channels` of [report]). Everything is off by default.
struct TNotifyEst {
  uint8_t Beep = 0;
  std::string MailUrl;  // smtp://host:587 (STARTTLS when offered) or smtps://host:465
  std::string MailUser;
  std::string MailPassword;
  std::string MailFrom;
  std::string MailTo;         // addresses separated by ","
  std::string Webhook;        // http or https URL
  int32_t ReminderHours = 6;  // 0 = no reminder
  std::string LineToken;      // channel access token of the Messaging API
  std::string LineTo;         // user or group IDs separated by ","
  std::string LineUrl = kLineDefaultUrl;
  std::string NtfyUrl;    // server and topic: https://ntfy.sh/my-greenhouse
  std::string NtfyToken;  // optional
  // Which of the channels that are set carry alarms and the daily report (TNotifyChannelBit).
  uint8_t AlarmChannels = kAllNotifyChannels;
  uint8_t ReportChannels = kAllNotifyChannels;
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
// The file is narrowed to owner-only access (0600) whenever it holds a password, a token, a
// webhook URL (which often carries its token in the path) or a URL with a secret in it.
bool ReadNotifyEst(const TAppEnv& env, TNotifyEst& est);
bool WriteNotifyEst(const TAppEnv& env, const TNotifyEst& est);
// UpperLimit<i> and LowerLimit<i> of [data] alone, the other keys left as they are.
bool WriteItemLimits(const TAppEnv& env, int slot, const TRoomEst& room);
void ReadAllAlarmEst(const TAppEnv& env, TAlarmSettings& settings);

// The addresses of MailTo (or IDs of LineTo): split at ",", trimmed, empty ones dropped.
std::vector<std::string> SplitMailTo(std::string_view text);
// One mail address as SMTP takes it between angle brackets: printable ASCII without blanks,
// angle brackets, commas or quotes, one "@" with text on both sides.
bool IsMailAddress(std::string_view address);
// Every address of a MailTo text is one (and there is at least one).
bool IsMailAddressList(std::string_view text);
// An http:// or https:// URL with a host and no blanks or control characters.
bool IsHttpUrl(std::string_view url);
// A user name or password before the host ("smtp://grower:pw@host").
bool UrlHoldsUserInfo(std::string_view url);
// User info, or a query key that names a secret ("?token=", "?auth=", "?key=" and the like).
bool UrlHoldsSecret(std::string_view url);
// "mail,line,ntfy,webhook" and back; unknown names are skipped.
uint8_t ParseNotifyChannels(std::string_view text);
std::string FormatNotifyChannels(uint8_t channels);

}  // namespace velk
