// SPDX-License-Identifier: MIT
#include "alarms/alarm_settings.h"

#include <sys/stat.h>

#include "base/file_io.h"
#include "base/number_format.h"
#include "settings/ini_file.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {
namespace {

const char kReadFailure[] = "Setting: 設定ファイルの読込失敗: ";
const char kWriteFailure[] = "Setting: 設定ファイルの書込失敗: ";
const char kAlarm[] = "alarm";
const char kNotify[] = "notify";

std::string Key(const char* name, int index) {
  return name + std::to_string(index);
}

int32_t IntOr(const TIniFile& ini, const char* section, const std::string& key, int32_t def) {
  int32_t out;
  const auto v = ini.Read(section, key);
  return v && TryParseInt(*v, out) ? out : def;
}

std::string TextOr(const TIniFile& ini, const char* section, const char* key,
                   const std::string& def) {
  const auto v = ini.Read(section, key);
  return v ? *v : def;
}

bool Load(const TAppEnv& env, const std::string& path, TIniFile& ini) {
  if (!EnsureFolders(env)) return false;
  if (ini.Load(path)) return true;
  WriteSystemLog(env, kReadFailure + path);
  return false;
}

bool Save(const TAppEnv& env, const std::string& path, const TIniFile& ini) {
  if (ini.Save(path)) return true;
  WriteSystemLog(env, kWriteFailure + path);
  return false;
}

// Owner-only access for a file that holds a password.
void Narrow(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
}

}  // namespace

bool ReadAlarmEst(const TAppEnv& env, int slot, TAlarmEst& est) {
  if (slot < 0 || slot >= kRoomSlots) return false;
  const std::string path = GetRoomEstPath(env, slot);
  TIniFile ini;
  if (!Load(env, path, ini)) return false;
  const TAlarmEst def;
  TAlarmEst out;
  for (int i = 0; i < kItemCount; ++i) {
    out.Use[i] = IntOr(ini, kAlarm, Key("Use", i), def.Use[i]) != 0 ? 1 : 0;
  }
  out.Delay = ClampAlarmDelay(IntOr(ini, kAlarm, "Delay", def.Delay));
  out.Lost = IntOr(ini, kAlarm, "Lost", def.Lost) != 0 ? 1 : 0;
  est = out;
  return true;
}

bool WriteAlarmEst(const TAppEnv& env, int slot, const TAlarmEst& est) {
  if (slot < 0 || slot >= kRoomSlots) return false;
  const std::string path = GetRoomEstPath(env, slot);
  TIniFile ini;
  if (!Load(env, path, ini)) return false;
  for (int i = 0; i < kItemCount; ++i) ini.Write(kAlarm, Key("Use", i), est.Use[i] ? "1" : "0");
  ini.Write(kAlarm, "Delay", std::to_string(ClampAlarmDelay(est.Delay)));
  ini.Write(kAlarm, "Lost", est.Lost ? "1" : "0");
  return Save(env, path, ini);
}

bool WriteItemLimits(const TAppEnv& env, int slot, const TRoomEst& room) {
  if (slot < 0 || slot >= kRoomSlots) return false;
  const std::string path = GetRoomEstPath(env, slot);
  TIniFile ini;
  if (!Load(env, path, ini)) return false;
  for (int i = 0; i < kItemCount; ++i) {
    ini.Write("data", Key("UpperLimit", i), FormatFloat(room.Data[i].UpperLimit));
    ini.Write("data", Key("LowerLimit", i), FormatFloat(room.Data[i].LowerLimit));
  }
  return Save(env, path, ini);
}

bool ReadNotifyEst(const TAppEnv& env, TNotifyEst& est) {
  const std::string path = GetSiteEstPath(env);
  TIniFile ini;
  if (!Load(env, path, ini)) return false;
  const TNotifyEst def;
  TNotifyEst out;
  out.Beep = IntOr(ini, kNotify, "Beep", def.Beep) != 0 ? 1 : 0;
  out.MailUrl = TextOr(ini, kNotify, "MailUrl", def.MailUrl);
  out.MailUser = TextOr(ini, kNotify, "MailUser", def.MailUser);
  out.MailPassword = TextOr(ini, kNotify, "MailPassword", def.MailPassword);
  out.MailFrom = TextOr(ini, kNotify, "MailFrom", def.MailFrom);
  out.MailTo = TextOr(ini, kNotify, "MailTo", def.MailTo);
  out.Webhook = TextOr(ini, kNotify, "Webhook", def.Webhook);
  const int32_t hours = IntOr(ini, kNotify, "ReminderHours", def.ReminderHours);
  out.ReminderHours = hours < 0 ? 0 : (hours > kReminderHoursMax ? kReminderHoursMax : hours);
  // A password written into the file by hand is kept from other users as well.
  if (!out.MailPassword.empty()) Narrow(path);
  est = std::move(out);
  return true;
}

bool WriteNotifyEst(const TAppEnv& env, const TNotifyEst& est) {
  const std::string path = GetSiteEstPath(env);
  TIniFile ini;
  if (!Load(env, path, ini)) return false;
  ini.Write(kNotify, "Beep", est.Beep ? "1" : "0");
  ini.Write(kNotify, "MailUrl", est.MailUrl);
  ini.Write(kNotify, "MailUser", est.MailUser);
  ini.Write(kNotify, "MailPassword", est.MailPassword);
  ini.Write(kNotify, "MailFrom", est.MailFrom);
  ini.Write(kNotify, "MailTo", est.MailTo);
  ini.Write(kNotify, "Webhook", est.Webhook);
  ini.Write(kNotify, "ReminderHours", std::to_string(est.ReminderHours));
  // Narrowed before the password lands in it: a new file is created first, then rewritten.
  if (!est.MailPassword.empty()) {
    if (!FileExists(path)) {
      TIniFile empty;
      if (!Save(env, path, empty)) return false;
    }
    Narrow(path);
  }
  return Save(env, path, ini);
}

void ReadAllAlarmEst(const TAppEnv& env, TAlarmSettings& settings) {
  ReadNotifyEst(env, settings.Notify);
  for (int n = 0; n < kRoomSlots; ++n) ReadAlarmEst(env, n, settings.Room[n]);
}

std::vector<std::string> SplitMailTo(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace velk
