// SPDX-License-Identifier: MIT
// The monthly data files Room<N>_<yyyymm>.TDB in the record folder: every 5-minute record ("T"
// lines) and every event ("E" lines) of a room, appended as they happen (UTF-8, CR LF), and read
// back for the last thirteen months at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_env.h"
#include "store/room_data.h"

namespace velk {
struct TPendingWrites;
}

namespace velk {

// Slots 0 to 5; another slot throws std::out_of_range.
std::string GetMonthFilePath(const TAppEnv& env, int slot, TDateTime time);

// The lines without their CR LF: "T,yyyy/mm/dd hh:nn," + 30 values (empty for invalid cells),
// each followed by ","; and "E,yyyy/mm/dd hh:nn,\"text\",".
std::string FormatMonthRecordLine(const TRecDat& record);
std::string FormatMonthEventLine(const TEventBase& event);

// Appends whole lines (each with its CR LF) to a monthly file: a last line torn by a power cut is
// closed first, and a failed append leaves nothing of them (AppendWholeLines). Not logged.
bool AppendMonthText(const TAppEnv& env, const std::string& path, std::string_view lines,
                     uint64_t* cutTo = nullptr);
// Append one line to the file of the record's or event's month, creating it when missing; a file
// whose last line was torn gets its CR LF first. False after a logged failure.
bool AppendMonthRecord(const TAppEnv& env, int slot, const TRecDat& record);
bool AppendMonthEvent(const TAppEnv& env, int slot, const TEventBase& event);

// The thirteen months of a load: that of the date 365 days before today and the twelve after.
void GetLoadMonths(TDateTime today, TDateTime (&months)[13]);

// The event lines of one record load, in reading order, and the files that could not be read.
struct TMonthEventLines {
  std::vector<std::string> Lines;
  std::vector<std::string> UnreadableFiles;
  bool AnyFile = false;
};

// Reads the records of the thirteen months into the ring (expected cleared) in file order, then
// aligns it to env.Now(), fills its gaps and rebuilds the daily records. Records older than the
// last position of the aligned ring are skipped, and so are records stamped after the running
// period (counted in one log line). True when at least one file could be read.
// With `eventLines`, the event lines met on the way are kept there for LoadRoomEvents, so a
// start-up reads each file once.
// With `pending`, the slot's record and event lines still waiting for their files are read after
// the files, as if they were in them.
bool LoadRoomRecords(const TAppEnv& env, int slot, TRoomDat& store,
                     TMonthEventLines* eventLines = nullptr,
                     const TPendingWrites* pending = nullptr);
// Reads the events of the thirteen months into the list (expected cleared), inserted by date
// and then packed newest first; Count becomes the number of entries. With `eventLines` from
// LoadRoomRecords of the same slot the files are not read again.
bool LoadRoomEvents(const TAppEnv& env, int slot, TRoomEventDat& events,
                    const TMonthEventLines* eventLines = nullptr);

// The record lines of the room's monthly files (and, with `pending`, of the lines still waiting for
// them) stamped at or after `from` and before `to`, in time order, one per time. Reads the files
// of the months from that of `from` to that of `to`.
std::vector<TRecDat> ReadRecordsBetween(const TAppEnv& env, int slot, const TPendingWrites* pending,
                                        TDateTime from, TDateTime to);

// The time of the last record line of the room's monthly file of the month of `month`; 0 when the
// file is missing or its last 64 KiB hold no record line. One short read from the file's end.
TDateTime LastMonthRecordTime(const TAppEnv& env, int slot, TDateTime month);

// Line parsers of the loaders; false for a line whose time field is not a date and time. A
// record line's last field without its "," (torn by a power cut) is not read.
bool ParseMonthRecordLine(const TAppEnv& env, std::string_view line, TRecDat& record);
bool ParseMonthEventLine(const TAppEnv& env, std::string_view line, TEventBase& event);

}  // namespace velk
