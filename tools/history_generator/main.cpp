// SPDX-License-Identifier: MIT
// velk-history-gen: writes a year of demo history into an application folder.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "alarms/alarm_settings.h"
#include "base/app_env.h"
#include "base/clock.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "base/number_format.h"
#include "history_model.h"
#include "settings/settings_files.h"
#include "store/system_log.h"

using namespace velk;

namespace {

// Printed to stderr with exit status 2 whenever an argument is not accepted, a value fails to
// parse, or --app-dir is missing.
const char kUsage[] =
    "usage: velk-history-gen --app-dir DIR [--rooms 1,2] [--end YYYY-MM-DD[ HH:MM]] [--days N]\n"
    "                        [--csv] [--settings] [--no-gaps] [--seed N]\n"
    "       velk-history-gen --app-dir DIR --alarm-demo\n"
    "  --app-dir DIR  application folder; monthly files go to DIR/Sys/Rcd (replaced)\n"
    "  --rooms LIST   room slots 1 to 5 (default 1)\n"
    "  --end WHEN     newest record: 23:55 of a date, or the period ending at or before a time\n"
    "                 (default: the last closed period before now)\n"
    "  --days N       days of records, 1 to 400 (default 365)\n"
    "  --csv          also write Room<N>.csv from the day cultivation began\n"
    "  --settings     write RoomEst<N>.ini with the room cultivating since that day\n"
    "  --no-gaps      leave out the recorder outages\n"
    "  --seed N       random seed (default 1)\n"
    "  --alarm-demo   only write the demonstration's alarm: room 1 in use, air temperature\n"
    "                 below 5 C for one minute raises it (no history is written)\n";

// Room 1's air temperature alarm of the demonstration: lower limit 5 ℃, upper 35 ℃, one minute
// of delay, so that the heater-failure night of the node simulator raises it within minutes.
int WriteAlarmDemo(const TAppEnv& env) {
  // The same item index selects the room's data limits and the alarm's Use flag, so both settings
  // files agree on the item.
  constexpr int kSlot = 1;
  constexpr int kAirTemp = 1;
  TRoomEst room;
  // Defaults come first and the file overrides them only when it exists, so a missing RoomEst file
  // still yields a complete room, and an existing one keeps its other settings.
  SetDefaultRoomEst(kSlot, room);
  if (FileExists(GetRoomEstPath(env, kSlot))) ReadRoomEst(env, kSlot, room);
  // Only a room with no use is switched to cultivating; a room in any other state keeps it.
  if (room.Use == kUseNone) room.Use = kUseCultivating;
  room.Data[kAirTemp].LowerLimit = 5;
  room.Data[kAirTemp].UpperLimit = 35;
  TAlarmEst alarm;
  ReadAlarmEst(env, kSlot, alarm);
  alarm.Use[kAirTemp] = 1;
  alarm.Delay = 1;
  alarm.Lost = 1;
  // The alarm file is written only after the room file succeeds; either failure gives exit status
  // 1.
  if (!WriteRoomEst(env, kSlot, room) || !WriteAlarmEst(env, kSlot, alarm)) return 1;
  std::printf("Room1: alarm below 5 C of the air temperature after 1 minute\n");
  return 0;
}

// Splits on commas and requires each piece to be an integer from 1 to 5, so "1,3" gives {1,3}.
// Duplicates are kept, which makes a room generate twice. A trailing comma ends the loop with the
// pieces before it. The default {1} is cleared first.
bool ParseRooms(std::string_view text, std::vector<int>& rooms) {
  rooms.clear();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    int32_t slot = 0;
    if (!TryParseInt(text.substr(0, comma), slot) || slot < 1 || slot > 5) return false;
    rooms.push_back(slot);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !rooms.empty();
}

// "YYYY-MM-DD" (its 23:55 record) or "YYYY-MM-DD HH:MM".
bool ParseEnd(std::string text, TDateTime& end) {
  for (char& c : text) {
    if (c == '-') c = '/';
  }
  if (ParseDateText(text, end)) {
    end += EncodeTime(23, 55);
    return true;
  }
  return ParseDateTimeText(text, end) && end >= 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string appDir;
  std::vector<int> rooms{1};
  hist::THistoryOptions options;
  bool haveEnd = false;
  bool csv = false;
  bool settings = false;
  bool alarmDemo = false;
  // value is the next argument or null. An option that takes a value consumes it (++i) only when
  // it parses, so any bad or missing value falls through to the usage text.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int32_t number = 0;
    if (arg == "--app-dir" && value) {
      appDir = value;
      ++i;
    } else if (arg == "--rooms" && value && ParseRooms(value, rooms)) {
      ++i;
    } else if (arg == "--end" && value && ParseEnd(value, options.End)) {
      haveEnd = true;
      ++i;
    } else if (arg == "--days" && value && TryParseInt(value, number) && number >= 1 &&
               number <= 400) {
      options.Days = number;
      ++i;
    } else if (arg == "--seed" && value && TryParseInt(value, number)) {
      // The value is cast to uint32_t, so a negative seed wraps, e.g. -1 becomes 4294967295.
      options.Seed = static_cast<uint32_t>(number);
      ++i;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--settings") {
      settings = true;
    } else if (arg == "--alarm-demo") {
      alarmDemo = true;
    } else if (arg == "--no-gaps") {
      options.Gaps = false;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (appDir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  SystemClock clock;
  TAppEnv env;
  env.AppFolder = WithTrailingSeparator(appDir);
  env.ClockSource = &clock;
  // Whether given or taken from the clock, the end is floored to a period, so a time inside a
  // period selects the period ending at or before it.
  if (!haveEnd) options.End = env.Now();
  options.End = hist::FloorToPeriod(options.End);
  // The folders are created before the alarm demonstration too, since it also writes settings
  // files.
  if (!EnsureFolders(env)) {
    std::fprintf(stderr, "velk-history-gen: cannot create the folders below %s\n", appDir.c_str());
    return 1;
  }

  // The demonstration ignores every other option and writes no history.
  if (alarmDemo) return WriteAlarmDemo(env);

  // A failing room sets status 1, but the remaining rooms are still generated.
  int status = 0;
  for (int slot : rooms) {
    const hist::TRoomHistory history = hist::GenerateRoomHistory(slot, options);
    TRoomEst room;
    SetDefaultRoomEst(slot, room);
    // The room is read, and with --settings updated, before the history is written, so the CSV
    // writer gets the BeginDate just set.
    if (FileExists(GetRoomEstPath(env, slot))) ReadRoomEst(env, slot, room);
    if (settings) {
      room.Use = kUseCultivating;
      room.BeginDate = history.BeginDate;
      if (!WriteRoomEst(env, slot, room)) status = 1;
    }
    const hist::TWriteResult result =
        hist::WriteRoomHistory(env, slot, history, csv ? &room : nullptr);
    if (!result.Ok) status = 1;
    // The summary is printed even when a write failed; status carries the failure.
    std::printf("Room%d: %zu records to %s, %zu events, %d monthly files%s\n", slot,
                history.Records.size(), FormatDateTime(kFmtRecordTime, options.End).c_str(),
                history.Events.size(), result.MonthFiles, csv ? ", Room CSV file" : "");
  }
  return status;
}
