// SPDX-License-Identifier: MIT
#include "report/report_est.h"

#include <cstdio>

#include "base/date_format.h"
#include "base/number_format.h"
#include "settings/ini_file.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

namespace velk {
namespace {

const char kSection[] = "report";
const char kReadFailure[] = "Setting: 設定ファイルの読込失敗: ";
const char kWriteFailure[] = "Setting: 設定ファイルの書込失敗: ";

// Strips only spaces and tabs, not other whitespace.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The path is set before anything can fail. A folder failure returns false without a log line; a
// file that does not exist yet is not a failure of ini.Load and yields an empty file.
bool Load(const TAppEnv& env, TIniFile& ini, std::string& path) {
  path = GetSiteEstPath(env);
  if (!EnsureFolders(env)) return false;
  if (ini.Load(path)) return true;
  WriteSystemLog(env, kReadFailure + path);
  return false;
}

bool Save(const TAppEnv& env, const TIniFile& ini, const std::string& path) {
  if (ini.Save(path)) return true;
  WriteSystemLog(env, kWriteFailure + path);
  return false;
}

}  // namespace

// Accepts one or two hour digits, a colon and exactly two minute digits.
bool ParseReportTime(std::string_view text, int32_t& minutes) {
  text = Trim(text);
  const size_t colon = text.find(':');
  // The colon must sit at index 1 or 2 with two characters after it: "6:00" (colon 1, size 4)
  // passes, while "6:0", ":00" and "123:00" fail.
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
    return false;
  int32_t h = 0;
  int32_t m = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    // Each digit goes into the hour or the minute by its side of the colon: "06:30" gives h 6 and
    // m 30, so minutes 390.
    int32_t& part = i < colon ? h : m;
    part = part * 10 + (c - '0');
  }
  if (h > 23 || m > 59) return false;
  minutes = h * 60 + m;
  return true;
}

std::string ReportTimeText(int32_t minutes) {
  char buf[8];
  // Hours wrap at 24: 1500 minutes gives 25 % 24 = 1 and 0, so "01:00".
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return buf;
}

bool ReadReportEst(const TAppEnv& env, TReportEst& est) {
  TIniFile ini;
  std::string path;
  if (!Load(env, ini, path)) return false;
  // Starts from the defaults, so absent or unreadable keys keep them; `est` is assigned only after
  // the file has loaded.
  TReportEst out;
  int32_t v = 0;
  if (const auto text = ini.Read(kSection, "Use"); text && TryParseInt(*text, v)) {
    // Any nonzero integer counts as on.
    out.Use = v != 0 ? 1 : 0;
  }
  if (const auto text = ini.Read(kSection, "Time")) {
    int32_t minutes = 0;
    if (ParseReportTime(*text, minutes)) out.TimeMinutes = minutes;
  }
  est = out;
  return true;
}

bool WriteReportEst(const TAppEnv& env, const TReportEst& est) {
  TIniFile ini;
  std::string path;
  if (!Load(env, ini, path)) return false;
  // Loading first keeps the file's other sections and keys; only these two lines change.
  ini.Write(kSection, "Use", est.Use ? "1" : "0");
  ini.Write(kSection, "Time", ReportTimeText(est.TimeMinutes));
  return Save(env, ini, path);
}

TDateTime ReadReportLastSent(const TAppEnv& env) {
  TIniFile ini;
  std::string path;
  // 0 both when the file cannot be read and when LastSent is absent or does not parse.
  if (!Load(env, ini, path)) return 0;
  TDateTime day = 0;
  if (const auto text = ini.Read(kSection, "LastSent"); text && ParseDateText(*text, day)) {
    return day;
  }
  return 0;
}

bool WriteReportLastSent(const TAppEnv& env, TDateTime day) {
  TIniFile ini;
  std::string path;
  if (!Load(env, ini, path)) return false;
  ini.Write(kSection, "LastSent", FormatDateTime(kFmtDate, day));
  return Save(env, ini, path);
}

TDateTime DueReportDay(TDateTime now, int32_t timeMinutes) {
  const TDateTime today = DateOf(now);
  const int64_t sinceMidnight = ToMilliseconds(now) - ToMilliseconds(today);
  // With the time at 06:00 (360 minutes): at 05:59 sinceMidnight is 21,540,000 ms, under
  // 21,600,000, so the due day is the day before yesterday; from 06:00 on it is yesterday.
  const bool timeCome = sinceMidnight >= static_cast<int64_t>(timeMinutes) * 60'000;
  return today - (timeCome ? 1 : 2);
}

bool ReportDue(const TReportEst& est, TDateTime now, TDateTime lastSent, TDateTime& day) {
  if (!est.Use) return false;
  const TDateTime due = DueReportDay(now, est.TimeMinutes);
  // DateOf drops the clock time of lastSent; when nothing has been sent (0), any due day is later
  // and the report is due.
  if (DateOf(lastSent) >= due) return false;
  day = due;
  return true;
}

}  // namespace velk
