// SPDX-License-Identifier: MIT
// Line protocol of the time-series database: one line per valid item of a closed 5-minute
// record (measurement "uecs") and one per event (measurement "uecs_event"), timestamps in whole
// seconds (UTC). Every line ends with "\n".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "store/room_data.h"

namespace velk {

// Escaping as the protocol requires. Tag keys and values: comma, equals sign and space get a
// backslash; a backslash that would escape what follows it becomes "/"; CR and LF become spaces
// (a tag cannot hold a line break). Field strings: double quote and backslash get a backslash,
// CR and LF become spaces. Measurement names: comma and space.
std::string EscapeTag(std::string_view text);
std::string EscapeFieldString(std::string_view text);
std::string EscapeMeasurement(std::string_view text);

// Seconds since 1970-01-01 UTC of a local date value, cut to its whole minute: the monthly files
// keep minutes only, so a closing and the same record sent again from the files share one
// timestamp and overwrite each other in the database.
int64_t ExportTimestamp(TDateTime localTime);

// Appends the lines of a record of room `slot`: tags room, room_name, site, key (the item's fixed
// key, the same whatever its name), item, unit (an empty value leaves its tag out); fields avg,
// max, min. Items that are not valid, or whose values are
// not finite, give no line. Returns the number of lines appended.
int AppendRecordLines(std::string& out, std::string_view site, int slot, const TRoomEst& room,
                      const TRecDat& record);
// Appends the line of an event: tags site, room, room_name; field text. Its time is its minute
// plus `sequence` seconds (at most 59): the events of a room within one minute are numbered 0, 1,
// … in the order they were added, so that each keeps a time of its own and a resent event
// overwrites itself. False for an empty entry (Date 0).
bool AppendEventLine(std::string& out, std::string_view site, int slot, const TRoomEst& room,
                     const TEventBase& event, int sequence = 0);

// One parsed line: unescaped names and values; field values as written (strings unquoted and
// unescaped, numbers as their text).
struct TLineProtocolPoint {
  std::string Measurement;
  std::map<std::string, std::string> Tags;
  std::map<std::string, std::string> Fields;
  int64_t Timestamp = 0;
  bool HasTimestamp = false;
};

// Reads one line (without its "\n") as the database would; false for a malformed line.
bool ParseLineProtocol(std::string_view line, TLineProtocolPoint& point);

}  // namespace velk
