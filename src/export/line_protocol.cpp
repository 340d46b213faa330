// SPDX-License-Identifier: MIT
#include "export/line_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/date_time.h"
#include "store/item_keys.h"

namespace velk {
namespace {

// The three characters that end a tag key or value. EscapeTag puts a backslash before each of
// them, and also checks them to decide whether a backslash already in the text has to be replaced.
bool IsTagSpecial(char c) {
  return c == ',' || c == '=' || c == ' ';
}

void AppendFloat(std::string& out, float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendTag(std::string& out, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  const std::string escaped = EscapeTag(value);
  if (escaped.empty()) return;
  out += ',';
  out += key;
  out += '=';
  out += escaped;
}

// Writes the measurement and the three tags that every line starts with; callers append their own
// tags after these. The measurement is written without escaping, so callers pass fixed names. The
// slot is written as decimal text, so room 3 gives ",room=3".
void AppendSeriesHead(std::string& out, std::string_view measurement, std::string_view site,
                      int slot, const TRoomEst& room) {
  out += measurement;
  // Tags in key order, as the database sorts them anyway.
  AppendTag(out, "room", std::to_string(slot));
  AppendTag(out, "room_name", room.Name);
  AppendTag(out, "site", site);
}

// `seconds` is added after ExportTimestamp has cut the time to its minute. This lets events
// numbered within one minute each get a time of their own.
void AppendTime(std::string& out, TDateTime t, int seconds = 0) {
  out += ' ';
  out += std::to_string(ExportTimestamp(t) + seconds);
  out += '\n';
}

// Reads up to an unescaped character of `stops`; `pos` ends on that character (or the end).
std::string ReadEscaped(std::string_view line, size_t& pos, std::string_view stops,
                        std::string_view escapable) {
  std::string out;
  while (pos < line.size() && stops.find(line[pos]) == std::string_view::npos) {
    if (line[pos] == '\\' && pos + 1 < line.size() &&
        escapable.find(line[pos + 1]) != std::string_view::npos) {
      out += line[pos + 1];
      pos += 2;
      continue;
    }
    out += line[pos++];
  }
  return out;
}

}  // namespace

// Example: in "x\,y" the backslash comes before a comma, so it becomes "/" and the comma is then
// escaped, giving "x/\,y". A backslash at the end is compared against a space, so it also becomes
// "/".
std::string EscapeTag(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Line breaks are turned into spaces before the checks below, so they then get escaped like
    // any other space.
    if (c == '\r' || c == '\n') c = ' ';
    if (c == '\\') {
      // A backslash before a character that is escaped, or at the end, would escape the next
      // character of the line: it cannot be kept as it is.
      const char next = i + 1 < text.size() ? text[i + 1] : ' ';
      if (IsTagSpecial(next) || next == '\\' || next == '\r' || next == '\n') c = '/';
      out += c;
      continue;
    }
    if (IsTagSpecial(c)) out += '\\';
    out += c;
  }
  return out;
}

// The result goes between double quotes. ParseLineProtocol treats a backslash as an escape only
// before a double quote or a backslash, so only these two get one.
std::string EscapeFieldString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '\r' || c == '\n') c = ' ';
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Unlike EscapeTag, this leaves '=' as it is, because a measurement name ends only at a comma or a
// space.
std::string EscapeMeasurement(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n') c = ' ';
    if (c == ',' || c == ' ') out += '\\';
    out += c;
  }
  return out;
}

// Subtracting the record's second rounds down to the minute: local 12:34:56 gives the Unix seconds
// of 12:34:00. A negative result from LocalToUnixSeconds is returned without this cut.
int64_t ExportTimestamp(TDateTime localTime) {
  const int64_t seconds = LocalToUnixSeconds(localTime);
  return seconds < 0 ? seconds : seconds - DecodeDateTime(localTime).Second;
}

int AppendRecordLines(std::string& out, std::string_view site, int slot, const TRoomEst& room,
                      const TRecDat& record) {
  // A record whose Time is 0 counts as empty and gives no lines.
  if (record.Time == 0) return 0;
  int lines = 0;
  for (int j = 0; j < kItemCount; ++j) {
    const TItemStat& cell = record.Item[j];
    // Only a Valid value of exactly 1 is exported.
    if (cell.Valid != 1) continue;
    // If any one of avg, max or min is NaN or infinite, the whole item is skipped, not just that
    // field.
    if (!std::isfinite(cell.Avg) || !std::isfinite(cell.Max) || !std::isfinite(cell.Min)) continue;
    AppendSeriesHead(out, "uecs", site, slot, room);
    // Each item's line repeats the full head, then adds key, item and unit in that order.
    AppendTag(out, "key", ItemKey(j));
    AppendTag(out, "item", room.Data[j].Name);
    AppendTag(out, "unit", room.Data[j].Unit);
    out += " avg=";
    AppendFloat(out, cell.Avg);
    out += ",max=";
    AppendFloat(out, cell.Max);
    out += ",min=";
    AppendFloat(out, cell.Min);
    AppendTime(out, record.Time);
    ++lines;
  }
  return lines;
}

bool AppendEventLine(std::string& out, std::string_view site, int slot, const TRoomEst& room,
                     const TEventBase& event, int sequence) {
  if (event.Date == 0) return false;
  AppendSeriesHead(out, "uecs_event", site, slot, room);
  out += " text=\"";
  out += EscapeFieldString(event.Text);
  out += '"';
  // Clamping keeps the time inside its minute. A sequence of 75 is written as second 59, so it
  // shares a time with the 60th event of that minute.
  AppendTime(out, event.Date, std::clamp(sequence, 0, 59));
  return true;
}

// Reads, in order: the measurement, comma-separated tags, a space, comma-separated fields, then an
// optional space and an integer timestamp. `point` is reset first, so after a false return it
// holds only what this call read before the error.
bool ParseLineProtocol(std::string_view line, TLineProtocolPoint& point) {
  point = TLineProtocolPoint{};
  size_t pos = 0;
  point.Measurement = ReadEscaped(line, pos, ", ", ", ");
  if (point.Measurement.empty()) return false;
  while (pos < line.size() && line[pos] == ',') {
    ++pos;
    // A tag key also stops at '=', and its escapes cover comma, equals sign and space.
    std::string key = ReadEscaped(line, pos, "=, ", ",= ");
    if (key.empty() || pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    // A tag value does not stop at '=', so an unescaped '=' inside a value is taken as a literal
    // character.
    std::string value = ReadEscaped(line, pos, ", ", ",= ");
    if (value.empty()) return false;
    // When a tag key appears twice, the later value wins. Fields behave the same way.
    point.Tags[std::move(key)] = std::move(value);
  }
  // The tags must be followed by a space, so a line with no field is rejected.
  if (pos >= line.size() || line[pos] != ' ') return false;
  ++pos;
  for (;;) {
    std::string key = ReadEscaped(line, pos, "=, ", ",= ");
    if (key.empty() || pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    std::string value;
    if (pos < line.size() && line[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '\\' && pos < line.size() && (line[pos] == '"' || line[pos] == '\\')) {
          value += line[pos++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value += c;
        }
      }
      // A string with no closing quote makes the whole line malformed.
      if (!closed) return false;
    } else {
      while (pos < line.size() && line[pos] != ',' && line[pos] != ' ') value += line[pos++];
      if (value.empty()) return false;
    }
    point.Fields[std::move(key)] = std::move(value);
    if (pos < line.size() && line[pos] == ',') {
      ++pos;
      continue;
    }
    break;
  }
  // A line may end right after its fields; HasTimestamp then stays false.
  if (pos == line.size()) return true;
  if (line[pos] != ' ') return false;
  ++pos;
  const std::string_view ts = line.substr(pos);
  if (ts.empty()) return false;
  const auto r = std::from_chars(ts.data(), ts.data() + ts.size(), point.Timestamp);
  // The timestamp must fill the rest of the line. Trailing characters, or a value too large for
  // int64, reject the line; a leading '-' is accepted.
  if (r.ec != std::errc{} || r.ptr != ts.data() + ts.size()) return false;
  point.HasTimestamp = true;
  return true;
}

}  // namespace velk
