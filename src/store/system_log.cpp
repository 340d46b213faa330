// SPDX-License-Identifier: MIT
#include "store/system_log.h"
#include "store/system_log_echo.h"

#include <cstdio>

#include "base/date_format.h"
#include "base/file_io.h"

namespace velk {
namespace {
// Process-wide and off at start: every WriteSystemLog call reads it, and only
// EchoSystemLogToStandardError sets it.
bool echoToStandardError = false;
}  // namespace

void EchoSystemLogToStandardError(bool on) {
  echoToStandardError = on;
}

std::string GetSysFolder(const TAppEnv& env) {
  return env.AppFolder + "Sys";
}
std::string GetLogFolder(const TAppEnv& env) {
  return GetSysFolder(env) + kPathSep + "Log";
}
std::string GetRcdFolder(const TAppEnv& env) {
  return GetSysFolder(env) + kPathSep + "Rcd";
}

bool EnsureFolders(const TAppEnv& env) {
  struct Folder {
    std::string path;
    const char* failure;
  };
  const Folder folders[] = {
      {GetSysFolder(env), "DataAccess: Sysフォルダ作成失敗"},
      {GetLogFolder(env), "DataAccess: Logフォルダ作成失敗"},
      {GetRcdFolder(env), "DataAccess: Rcdフォルダ作成失敗"},
  };
  // A folder that already exists is skipped. A false return from CreateFolders fails the call
  // silently. A thrown error also logs that folder's message. The loop still tries the remaining
  // folders.
  bool ok = true;
  for (const Folder& f : folders) {
    if (FolderExists(f.path)) continue;
    try {
      if (!CreateFolders(f.path)) ok = false;
    } catch (...) {
      WriteSystemLog(env, f.failure);
      ok = false;
    }
  }
  return ok;
}

std::string GetLogFilePath(const TAppEnv& env, double now) {
  return GetLogFolder(env) + kPathSep + "System" + FormatDateTime("yyyymmdd", now) + ".Log";
}

// A history-only instance writes no log line but still reports success.
bool WriteSystemLog(const TAppEnv& env, std::string_view message) {
  if (env.HistoryOnly) return true;
  // One reading of the clock gives both the time in the line and the date in the file name, so the
  // two always agree.
  const double now = env.Now();
  std::string line = "E,";
  line += FormatDateTime(kFmtLogTime, now);
  line += ',';
  line += message;
  line += ",\r\n";
  if (echoToStandardError) {
    // The file line ends in ",\r\n". The echo drops those last two bytes and ends with a single
    // LF, so "X" gives "E,<time>,X," plus LF on standard error.
    std::fwrite(line.data(), 1, line.size() - 2, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  return AppendToFile(GetLogFilePath(env, now), line);
}

}  // namespace velk
