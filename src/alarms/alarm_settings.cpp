// SPDX-License-Identifier: MIT
#include "alarms/alarm_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/file_io.h"
#include "base/number_format.h"
#include "settings/ini_file.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {
namespace {

// Prefixes of the system log lines written when a settings file cannot be read or saved; the
// file's path is appended to each.
const char kReadFailure[] = "Setting: 設定ファイルの読込失敗: ";
const char kWriteFailure[] = "Setting: 設定ファイルの書込失敗: ";
const char kAlarm[] = "alarm";
const char kNotify[] = "notify";
const char kReport[] = "report";

// True when any field would carry a credential: a non-empty password, token or webhook, or one of
// the three URLs with user info or a secret query key. Both ReadNotifyEst and WriteNotifyEst use
// it to decide whether the file is narrowed.
bool HoldsSecret(const TNotifyEst& est) {
  return !est.MailPassword.empty() || !est.LineToken.empty() || !est.NtfyToken.empty() ||
         !est.Webhook.empty() || UrlHoldsSecret(est.MailUrl) || UrlHoldsSecret(est.NtfyUrl) ||
         UrlHoldsSecret(est.LineUrl);
}

// "user:pw@host:port" of "scheme://user:pw@host:port/path?query".
std::string_view UrlAuthority(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const std::string_view rest = url.substr(scheme + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

bool SecretKey(std::string_view key) {
  // The key is lowered and compared whole, so "Token" matches but "tokens" or "my_key" does not.
  std::string k(key);
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* name : {"token", "access_token", "auth", "key", "apikey", "api_key", "secret",
                           "password", "pass", "pw", "sig", "signature"}) {
    if (k == name) return true;
  }
  return false;
}

bool IsSeparator(char c) {
  return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Key(const char* name, int index) {
  return name + std::to_string(index);
}

// The default comes back both when the key is absent and when its text does not parse as an
// integer.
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
  // Only a file whose group or other bits are set is changed, so an owner-only file is left as it
  // is; a failed stat skips the change silently.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
}

}  // namespace

bool ReadAlarmEst(const TAppEnv& env, int slot, TAlarmEst& est) {
  if (slot < 0 || slot >= kRoomSlots) return false;
  const std::string path = GetRoomEstPath(env, slot);
  TIniFile ini;
  // On a failed load est is left as it was; it is assigned only once every key has been read.
  if (!Load(env, path, ini)) return false;
  const TAlarmEst def;
  TAlarmEst out;
  for (int i = 0; i < kItemCount; ++i) {
    // Each key falls back to the default of a fresh TAlarmEst, and any non-zero value counts as
    // on, so Use3=2 reads as 1.
    out.Use[i] = IntOr(ini, kAlarm, Key("Use", i), def.Use[i]) != 0 ? 1 : 0;
  }
  // Delay=0 becomes 1 and Delay=5000 becomes 1440.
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
  // The delay is clamped on write as well, so the file holds the value the reader would use.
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
    // Only the limit keys of [data] are written; the other keys of the loaded file are saved back
    // as they were.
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
  // ReminderHours is held to 0..kReminderHoursMax: -3 reads as 0, 9000 as 8760.
  out.ReminderHours = hours < 0 ? 0 : (hours > kReminderHoursMax ? kReminderHoursMax : hours);
  out.LineToken = TextOr(ini, kNotify, "LineToken", def.LineToken);
  out.LineTo = TextOr(ini, kNotify, "LineTo", def.LineTo);
  out.LineUrl = TextOr(ini, kNotify, "LineUrl", def.LineUrl);
  // An empty LineUrl in the file falls back to the default push address, not only a missing one.
  if (out.LineUrl.empty()) out.LineUrl = def.LineUrl;
  out.NtfyUrl = TextOr(ini, kNotify, "NtfyUrl", def.NtfyUrl);
  out.NtfyToken = TextOr(ini, kNotify, "NtfyToken", def.NtfyToken);
  // Only a present key replaces the default of all channels; a present but empty value parses to
  // 0, so that kind of message goes to no channel.
  if (const auto v = ini.Read(kNotify, "AlarmChannels")) {
    out.AlarmChannels = ParseNotifyChannels(*v);
  }
  if (const auto v = ini.Read(kReport, "Channels")) out.ReportChannels = ParseNotifyChannels(*v);
  // An address SMTP cannot take (a line break, an angle bracket) is dropped with one line: it
  // would otherwise inject commands or hold every later mail up.
  std::string to;
  bool dropped = false;
  for (const std::string& a : SplitMailTo(out.MailTo)) {
    if (IsMailAddress(a)) {
      to += (to.empty() ? "" : ",") + a;
    } else {
      dropped = true;
    }
  }
  if (!out.MailFrom.empty() && !IsMailAddress(out.MailFrom)) {
    out.MailFrom.clear();
    dropped = true;
  }
  if (dropped) WriteSystemLog(env, "Setting: 正しくないメールアドレスを使いません: " + path);
  out.MailTo = to;
  // A webhook or ntfy URL that is not http(s) is cleared, with one log line per field.
  for (std::string* url : {&out.Webhook, &out.NtfyUrl}) {
    if (!url->empty() && !IsHttpUrl(*url)) {
      WriteSystemLog(env, "Setting: http(s)でないURLを使いません: " + path);
      url->clear();
    }
  }
  // A password or token written into the file by hand is kept from other users as well.
  if (HoldsSecret(out)) Narrow(path);
  est = std::move(out);
  return true;
}

bool WriteNotifyEst(const TAppEnv& env, const TNotifyEst& est) {
  const std::string path = GetSiteEstPath(env);
  TIniFile ini;
  if (!Load(env, path, ini)) return false;
  // Every field is written, empty ones included, so a cleared field overwrites what the file held.
  ini.Write(kNotify, "Beep", est.Beep ? "1" : "0");
  ini.Write(kNotify, "MailUrl", est.MailUrl);
  ini.Write(kNotify, "MailUser", est.MailUser);
  ini.Write(kNotify, "MailPassword", est.MailPassword);
  ini.Write(kNotify, "MailFrom", est.MailFrom);
  ini.Write(kNotify, "MailTo", est.MailTo);
  ini.Write(kNotify, "Webhook", est.Webhook);
  ini.Write(kNotify, "ReminderHours", std::to_string(est.ReminderHours));
  ini.Write(kNotify, "LineToken", est.LineToken);
  ini.Write(kNotify, "LineTo", est.LineTo);
  ini.Write(kNotify, "LineUrl", est.LineUrl);
  ini.Write(kNotify, "NtfyUrl", est.NtfyUrl);
  ini.Write(kNotify, "NtfyToken", est.NtfyToken);
  ini.Write(kNotify, "AlarmChannels", FormatNotifyChannels(est.AlarmChannels));
  ini.Write(kReport, "Channels", FormatNotifyChannels(est.ReportChannels));
  // Narrowed before a secret lands in it: a new file is created first, then rewritten.
  if (HoldsSecret(est)) {
    // A missing file is first saved empty so that Narrow has a file to restrict before the final
    // Save writes the secret into it.
    if (!FileExists(path)) {
      TIniFile empty;
      if (!Save(env, path, empty)) return false;
    }
    Narrow(path);
  }
  return Save(env, path, ini);
}

void ReadAllAlarmEst(const TAppEnv& env, TAlarmSettings& settings) {
  // Return values are ignored: a file that fails keeps what the settings held for it, and the
  // remaining rooms are still read.
  ReadNotifyEst(env, settings.Notify);
  for (int n = 0; n < kRoomSlots; ++n) ReadAlarmEst(env, n, settings.Room[n]);
}

std::vector<std::string> SplitMailTo(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) out.emplace_back(text.substr(start, end - start));
    // Steps past the separator that ended the run.
    start = end + 1;
  }
  return out;
}

bool IsMailAddress(std::string_view a) {
  const size_t at = a.find('@');
  // Exactly one '@' with text on both sides: "@x", "x@" and "a@b@c" are refused, as is anything
  // over 254 characters.
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size()) return false;
  if (a.find('@', at + 1) != std::string_view::npos || a.size() > 254) return false;
  for (const char c : a) {
    const auto u = static_cast<unsigned char>(c);
    // Blanks, control characters and every byte outside printable ASCII are refused, which also
    // rules out line breaks.
    if (u <= 0x20 || u >= 0x7f) return false;
    if (c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\' || c == '(' ||
        c == ')' || c == '[' || c == ']' || c == ':') {
      return false;
    }
  }
  return true;
}

bool IsMailAddressList(std::string_view text) {
  const std::vector<std::string> all = SplitMailTo(text);
  if (all.empty()) return false;
  for (const std::string& a : all) {
    if (!IsMailAddress(a)) return false;
  }
  return true;
}

bool UrlHoldsUserInfo(std::string_view url) {
  return UrlAuthority(url).find('@') != std::string_view::npos;
}

bool UrlHoldsSecret(std::string_view url) {
  if (UrlHoldsUserInfo(url)) return true;
  const size_t q = url.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view query = url.substr(q + 1);
  // The fragment is cut off first, so text after '#' is never read as a pair.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // A pair without '=' is taken whole as its key.
    if (SecretKey(pair.substr(0, pair.find('=')))) return true;
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return false;
}

bool IsHttpUrl(std::string_view url) {
  std::string_view rest;
  if (url.substr(0, 7) == "http://") {
    rest = url.substr(7);
  } else if (url.substr(0, 8) == "https://") {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
  // The check runs over the whole URL, scheme included; bytes above 0x7f pass, and only blanks,
  // control characters and DEL are refused.
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

namespace {

struct TChannelName {
  uint8_t Bit;
  const char* Name;
};
// The order of this table, not the bit values, sets the order in which FormatNotifyChannels writes
// the names.
constexpr TChannelName kChannelNames[] = {{kChannelMail, "mail"},
                                          {kChannelLine, "line"},
                                          {kChannelNtfy, "ntfy"},
                                          {kChannelWebhook, "webhook"}};

}  // namespace

uint8_t ParseNotifyChannels(std::string_view text) {
  uint8_t out = 0;
  // Names are split at the same separators as MailTo and matched case-insensitively; unknown names
  // add nothing and repeats set the same bit again, so "Mail, NTFY" gives 1|8 = 9.
  for (const std::string& part : SplitMailTo(text)) {
    for (const TChannelName& c : kChannelNames) {
      if (part.size() == std::strlen(c.Name) &&
          std::equal(part.begin(), part.end(), c.Name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
          })) {
        out |= c.Bit;
      }
    }
  }
  return out;
}

std::string FormatNotifyChannels(uint8_t channels) {
  std::string out;
  for (const TChannelName& c : kChannelNames) {
    // Example: 9 gives "mail,ntfy", and 0 gives an empty string.
    if (channels & c.Bit) out += (out.empty() ? "" : ",") + std::string(c.Name);
  }
  return out;
}

}  // namespace velk
