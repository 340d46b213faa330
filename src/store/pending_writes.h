// SPDX-License-Identifier: MIT
// The lines the monthly and record CSV files could not take yet (a full disk, a folder that is
// not writable). Each stays in memory, in the order it was made, and goes into its file before any
// newer line of that file as soon as writing works again: at the next closing, the next event, or
// the retry once a second. A copy outside the application folder carries them over a restart.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "base/app_env.h"
#include "store/room_data.h"

namespace velk {

enum class TPendingKind : uint8_t { MonthRecord, MonthEvent, RecordCsv };

struct TPendingLine {
  TPendingKind Kind = TPendingKind::MonthRecord;
  int Slot = 0;
  std::string Path;  // the file it belongs in
  std::string Line;  // UTF-8, with its CR LF
};

struct TPendingWrites {
  std::deque<TPendingLine> Lines;
  // Files a failed append left a part of a line in that could not be cut off yet, with the size
  // to cut them back to before their next line.
  std::map<std::string, uint64_t> CutTo;
  // The folder of the file that failed first since writing last worked; empty while none waits.
  std::string Folder;
  // When writing was last tried (for the retry once a second).
  TDateTime LastTry = 0;
  // Lines written since the last one went pending, and how many waited then (for the log).
  size_t Waited = 0;
  // Where what waits is kept for the next run (outside the application folder; empty: nowhere),
  // rewritten whenever the waiting lines change, and whether that last failed.
  std::string SpillPath;
  bool SpillFailing = false;
  bool SpillTaken = false;  // what the last run left there is taken over

  bool Failing() const { return !Lines.empty(); }
};

// Writes the line to its file, after the lines of that file that wait; when it cannot be written
// it waits too (one log line for the line that failed; the retries are not logged). True when it
// went into its file now.
bool WriteOrKeep(const TAppEnv& env, TPendingWrites& pending, TPendingLine line);
// Writes what waits, oldest first, every file on its own: a file that fails keeps its lines (and
// their order) for the next try. True when nothing waits any more.
bool FlushPendingWrites(const TAppEnv& env, TPendingWrites& pending);
// FlushPendingWrites when lines wait and a second has passed since the last try (or the clock was
// set back): what waited reaches the files within a second of space coming back.
void RetryPendingWrites(const TAppEnv& env, TPendingWrites& pending);

// The record or event as a line of the room's monthly file, and the record with its memo as a
// line of its record CSV file, each through WriteOrKeep.
bool WriteMonthRecord(const TAppEnv& env, TPendingWrites& pending, int slot, const TRecDat& record);
bool WriteMonthEvent(const TAppEnv& env, TPendingWrites& pending, int slot,
                     const TEventBase& event);
bool WriteRecordCsv(const TAppEnv& env, TPendingWrites& pending, int slot, std::string_view memo,
                    const TRecDat& record);
// Starts the room's record CSV file anew with its header (CreateRecordCsv). When the old file is
// gone but the new one cannot be written, the header's lines wait like any other, before the
// records that follow. True when the file was made now.
bool StartRecordCsv(const TAppEnv& env, TPendingWrites& pending, int slot, const TRoomEst& room);

}  // namespace velk
