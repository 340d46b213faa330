// SPDX-License-Identifier: MIT
#include "web/web_api.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/date_format.h"
#include "base/json_text.h"
#include "views/event_line.h"
#include "web/web_time.h"

namespace velk {

namespace {

constexpr std::string_view kJson = "application/json; charset=utf-8";

constexpr std::array<std::string_view, kStatGroupCount> kGroupKeys = {
    "current", "previous", "yesterdayAvg", "yesterdayMax", "yesterdayMin",
    "avg3",    "avg7",     "avg15",        "sinceStart"};

// Column c (1 to 8) of the grid shows group kGridGroup[c].
constexpr int kGridGroup[kNowGridCols] = {
    -1,           kStatCurrent, kStatYesterdayMax, kStatYesterdayAvg,  kStatYesterdayMin,
    kStat3DayAvg, kStat7DayAvg, kStat15DayAvg,     kStatSinceStartAvg, -1};

// A slot counts as in use whenever its estate's Use differs from kUseNone; RequestRoom answers 404
// and RoomsJson skips the room otherwise.
bool InUse(const TStores& stores, int slot) {
  return stores.RoomEst[slot].Use != kUseNone;
}

// Without a status object no room is reported lost; with one, only a RoomLost flag of exactly 1
// counts.
bool Lost(const TWebContext& c, int slot) {
  return c.Status && c.Status->RoomLost[slot] == 1;
}

// A time of 0 marks an empty value, so it becomes JSON null rather than an ISO text of the zero
// date.
void AppendTime(std::string& out, TDateTime t) {
  if (t == 0) {
    out += "null";
  } else {
    AppendJsonString(out, IsoDateTime(t));
  }
}

void AppendStringArray(std::string& out, const std::vector<std::string>& lines) {
  out += '[';
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n) out += ',';
    AppendJsonString(out, lines[n]);
  }
  out += ']';
}

// Writes the shared members of a room object without the surrounding braces, so RoomsJson and
// NowJson can each add their own members before or after it.
void AppendRoomHead(std::string& out, const TWebContext& c, int slot) {
  const TStores& s = *c.Stores;
  const TRoomEst& est = s.RoomEst[slot];
  out += "\"room\":" + std::to_string(slot) + ",\"name\":";
  AppendJsonString(out, est.Name);
  out += ",\"use\":" + std::to_string(est.Use) + ",\"growth\":";
  // GrowthText and ActiveAlarms are optional callbacks; when unset the room gets an empty text or
  // an empty array instead.
  AppendJsonString(out, c.GrowthText ? c.GrowthText(slot) : std::string());
  out += ",\"receiving\":";
  // A room is receiving only while the network status exists, is active and the room is not lost.
  out += (c.Status && c.Status->NetActive && !Lost(c, slot)) ? "true" : "false";
  out += ",\"time\":";
  // Ring position 0 of the room's records gives the room's time, while "newest" comes from the
  // room's info.
  AppendTime(out, s.RoomDat[slot]->Rec[0].Time);
  out += ",\"newest\":";
  AppendTime(out, s.RoomInfo[slot].LastDate);
  out += ",\"alarms\":";
  AppendStringArray(out, c.ActiveAlarms ? c.ActiveAlarms(slot) : std::vector<std::string>());
}

// Always writes kItemCount objects, one per item, in item order, so clients can index the value
// arrays of other responses by the same position.
void AppendItems(std::string& out, const TRoomEst& est) {
  out += '[';
  for (int n = 0; n < kItemCount; ++n) {
    const TDataEst& d = est.Data[n];
    if (n) out += ',';
    out += "{\"name\":";
    AppendJsonString(out, d.Name);
    out += ",\"unit\":";
    AppendJsonString(out, d.Unit);
    out += ",\"dec\":" + std::to_string(d.Dec) + ",\"upper\":";
    AppendJsonDouble(out, d.UpperLimit);
    out += ",\"lower\":";
    AppendJsonDouble(out, d.LowerLimit);
    out += '}';
  }
  out += ']';
}

TWebResponse Json(int status, std::string body) {
  TWebResponse r;
  r.Status = status;
  r.ContentType = kJson;
  r.Body = std::move(body);
  return r;
}

TWebResponse Error(int status, std::string_view message) {
  return Json(status, ErrorJson(message));
}

// The room of a request: 400 without a room number, 404 for a room not in use.
bool RequestRoom(const TWebRequest& request, const TStores& stores, int& slot,
                 TWebResponse& refusal) {
  // A missing room parameter and one ParseRoomNumber rejects both give the same 400.
  const auto text = QueryValue(request.Query, "room");
  if (!text || !ParseRoomNumber(*text, slot)) {
    refusal = Error(400, "room に 1 から 5 の栽培室番号を指定してください");
    return false;
  }
  if (!InUse(stores, slot)) {
    refusal = Error(404, "この栽培室は使用されていません");
    return false;
  }
  return true;
}

// Ring positions of the 5-minute records with from <= Time < to, newest first.
template <typename Fn>
void ForRecordsNewestFirst(const TRoomDat& dat, TDateTime from, TDateTime to, Fn&& fn) {
  // The walk starts at position 1, so position 0 is never handed to fn, and stops at the first
  // record older than from because the ring is kept newest first; empty slots (Time 0) are
  // skipped, not treated as the end.
  for (int pos = 1; pos < kRingSize; ++pos) {
    const TRecDat& r = dat.Rec[pos];
    if (r.Time == 0) continue;
    if (r.Time < from) break;  // times fall as positions rise
    // Records at or after to are passed over but do not stop the walk, since older ones further on
    // may still fall inside the range.
    if (r.Time < to) fn(r);
  }
}

// A text of the CSV in quotes, a quote inside doubled. A text that begins like a formula (=, +, -,
// @, a tab or a carriage return) gets a leading apostrophe, so a spreadsheet shows it as text.
void AppendCsvText(std::string& out, std::string_view text) {
  out += '"';
  // For example "=SUM(A1)" is written as "'=SUM(A1)" inside its quotes; only the first character
  // is tested.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    out += '\'';
  }
  for (char ch : text) {
    out += ch;
    if (ch == '"') out += '"';
  }
  out += '"';
}

// The member pointer picks which statistic of each item is written, so one function serves the
// avg, max and min arrays; an invalid item gives null in its position.
void AppendCellValues(std::string& out, const TRecDat& r, float TItemStat::*field) {
  out += '[';
  for (int n = 0; n < kItemCount; ++n) {
    if (n) out += ',';
    if (r.Item[n].Valid) {
      AppendJsonFloat(out, r.Item[n].*field);
    } else {
      out += "null";
    }
  }
  out += ']';
}

std::string CompactDate(TDateTime t) {
  return FormatDateTime("yyyymmdd", t);
}

}  // namespace

const TNowStatus& TNowStatusCache::Get(const TStores& stores, int slot, TDateTime now) {
  // now is in days, so this is the whole second since the epoch; for example now = 1.5 gives
  // 129600, and the room's status is recomputed at most once for each slot and second.
  const auto second = static_cast<int64_t>(std::floor(now * 86400));
  if (second_[slot] != second) {
    CalcNowStatus(stores, slot, status_[slot]);
    second_[slot] = second;
  }
  return status_[slot];
}

const TStaticFile* FindStaticFile(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, TStaticFile>, 7> kFiles = {{
      {"/static/style.css", {"style.css", "text/css; charset=utf-8"}},
      {"/static/overview.js", {"overview.js", "text/javascript; charset=utf-8"}},
      {"/static/room.js", {"room.js", "text/javascript; charset=utf-8"}},
      {"/static/common.js", {"common.js", "text/javascript; charset=utf-8"}},
      {"/static/icon.svg", {"icon.svg", "image/svg+xml"}},
      {"/static/dygraph.min.js", {"dygraph.min.js", "text/javascript; charset=utf-8"}},
      {"/static/dygraph.min.css", {"dygraph.min.css", "text/css; charset=utf-8"}},
  }};
  static constexpr TStaticFile kOverview{"index.html", "text/html; charset=utf-8"};
  static constexpr TStaticFile kRoom{"room.html", "text/html; charset=utf-8"};
  // The overview page answers only the bare root; every accepted "/room/<number>" shares one page,
  // which reads its room from the path itself.
  if (path == "/") return &kOverview;
  int room = 0;
  if (path.starts_with("/room/") && ParseRoomNumber(path.substr(6), room)) return &kRoom;
  for (const auto& [p, file] : kFiles) {
    if (p == path) return &file;
  }
  // nullptr means the path is not a static file, leaving the caller to try the API or answer not
  // found.
  return nullptr;
}

// The names of every file FindStaticFile can return: the two pages and the seven table entries.
std::vector<std::string_view> StaticFileNames() {
  return {"index.html", "room.html", "style.css",      "overview.js",    "room.js",
          "common.js",  "icon.svg",  "dygraph.min.js", "dygraph.min.css"};
}

std::string ErrorJson(std::string_view message) {
  std::string out = "{\"error\":";
  AppendJsonString(out, message);
  out += '}';
  return out;
}

std::string RoomsJson(const TWebContext& c, TNowStatusCache& cache) {
  const TStores& s = *c.Stores;
  std::string out = "{\"now\":";
  AppendTime(out, c.Now);
  out += ",\"listening\":";
  out += (c.Status && c.Status->NetActive) ? "true" : "false";
  out += ",\"rooms\":[";
  bool first = true;
  TNowGrid grid;
  // Slot 0 is never listed; rooms not in use are left out, and first decides where commas go since
  // skipped slots leave gaps.
  for (int slot = 1; slot < kRoomSlots; ++slot) {
    if (!InUse(s, slot)) continue;
    if (!first) out += ',';
    first = false;
    out += '{';
    AppendRoomHead(out, c, slot);
    const TNowStatus& status = cache.Get(s, slot, c.Now);
    FillNowGrid(s, slot, status, grid);
    out += ",\"items\":";
    AppendItems(out, s.RoomEst[slot]);
    // The "現在" column of the status table: text with arrow, value, limit mark.
    out += ",\"live\":[";
    for (int n = 0; n < kItemCount; ++n) {
      // The grid's item rows follow its fixed header rows, and column 1 is the current-value
      // column, matching kGridGroup.
      const int row = kNowGridFixedRows + n;
      const TStatCell& cell = status.Cell[kStatCurrent][n];
      if (n) out += ',';
      out += "{\"text\":";
      AppendJsonString(out, grid.Text[1][row]);
      out += ",\"value\":";
      if (cell.Valid) {
        AppendJsonDouble(out, cell.Value);
      } else {
        out += "null";
      }
      // The mark is the grid's limit mark for that cell, sent as its integer so the page can
      // colour it.
      out += ",\"mark\":" + std::to_string(grid.Mark[1][row]) + '}';
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

std::string NowJson(const TWebContext& c, int slot, TNowStatusCache& cache) {
  const TStores& s = *c.Stores;
  const TNowStatus& status = cache.Get(s, slot, c.Now);
  TNowGrid grid;
  FillNowGrid(s, slot, status, grid);
  // The PC's "now" with its offset: the page's charts end there, whatever the phone's clock.
  std::string out = "{\"now\":";
  AppendTime(out, c.Now);
  out += ',';
  AppendRoomHead(out, c, slot);
  out += ",\"items\":";
  AppendItems(out, s.RoomEst[slot]);
  out += ",\"groups\":[";
  // The group keys are sent once so that row g of "status" can be named by groups[g] without the
  // client hard-coding the order.
  for (int g = 0; g < kStatGroupCount; ++g) {
    if (g) out += ',';
    AppendJsonString(out, kGroupKeys[g]);
  }
  // status[g][i]: the value of group g and item i, null where not valid.
  out += "],\"status\":[";
  for (int g = 0; g < kStatGroupCount; ++g) {
    if (g) out += ',';
    out += '[';
    for (int n = 0; n < kItemCount; ++n) {
      if (n) out += ',';
      if (status.Cell[g][n].Valid) {
        AppendJsonDouble(out, status.Cell[g][n].Value);
      } else {
        out += "null";
      }
    }
    out += ']';
  }
  // The grid of "現在状況" row by row: texts, marks, and the group of each column.
  out += "],\"grid\":{\"columnGroups\":[";
  // columnGroups[c] is the status group column c shows, or -1 for a column with no group, so the
  // page can link grid cells to status rows.
  for (int col = 0; col < kNowGridCols; ++col) {
    if (col) out += ',';
    out += std::to_string(kGridGroup[col]);
  }
  out += "],\"text\":[";
  for (int row = 0; row < kNowGridRows; ++row) {
    if (row) out += ',';
    out += '[';
    for (int col = 0; col < kNowGridCols; ++col) {
      if (col) out += ',';
      AppendJsonString(out, grid.Text[col][row]);
    }
    out += ']';
  }
  out += "],\"mark\":[";
  for (int row = 0; row < kNowGridRows; ++row) {
    if (row) out += ',';
    out += '[';
    for (int col = 0; col < kNowGridCols; ++col) {
      if (col) out += ',';
      out += std::to_string(grid.Mark[col][row]);
    }
    out += ']';
  }
  out += "]},\"notices\":";
  // With no status object an all-zero loss table is passed, so NoticeLines sees no room as lost.
  uint8_t noLoss[kRoomSlots] = {};
  AppendStringArray(out, NoticeLines(s, c.Status ? c.Status->RoomLost : noLoss));
  out += '}';
  return out;
}

std::string EventsJson(const TStores& stores, int slot) {
  std::string out = "{\"room\":" + std::to_string(slot) + ",\"events\":[";
  bool first = true;
  for (const TEventBase& e : stores.RoomEvent[slot].Event) {
    // Event slots with a date of 0 are unused and left out, again with first guarding the commas.
    if (e.Date == 0) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"date\":";
    AppendTime(out, e.Date);
    out += ",\"text\":";
    AppendJsonString(out, e.Text);
    out += ",\"line\":";
    AppendJsonString(out, EventListLine(e));
    out += '}';
  }
  out += "]}";
  return out;
}

TRecordsWriter::TRecordsWriter(const TStores& stores, int slot, TDateTime from, TDateTime to,
                               TRecordsFormat format)
    : stores_(stores), slot_(slot), from_(from), to_(to), format_(format) {}

void TRecordsWriter::Begin() {
  begun_ = true;
  const TRoomDat& dat = *stores_.RoomDat[slot_];
  // Records are gathered newest first from the ring, then reversed, so both formats list them
  // oldest first.
  ForRecordsNewestFirst(dat, from_, to_, [this](const TRecDat& r) { records_.push_back(r); });
  std::reverse(records_.begin(), records_.end());
  const TRoomEst& est = stores_.RoomEst[slot_];
  if (format_ == TRecordsFormat::Json) {
    // The reserve sizes are rough per-record estimates to cut reallocations; they do not limit the
    // output.
    body_.reserve(256 + records_.size() * 300);
    body_ += "{\"room\":" + std::to_string(slot_) + ",\"from\":";
    AppendTime(body_, from_);
    body_ += ",\"to\":";
    AppendTime(body_, to_);
    body_ += ",\"items\":";
    AppendItems(body_, est);
    body_ += ",\"records\":[";
  } else {
    // The body starts with the UTF-8 byte order mark, then the quoted date column heading; each
    // item heading is its name, with the unit in parentheses when the unit is not empty.
    body_ = "\xEF\xBB\xBF\"日時\"";
    body_.reserve(256 + records_.size() * 120);
    for (const TDataEst& d : est.Data) {
      body_ += ',';
      AppendCsvText(body_, d.Unit.empty() ? d.Name : d.Name + "(" + d.Unit + ")");
    }
    body_ += "\r\n";
  }
}

// Writes at most count records per call and returns false while more remain, so a caller can
// spread a large response over several calls; the first call runs Begin, and later calls after
// completion return true at once.
bool TRecordsWriter::Step(size_t count) {
  if (done_) return true;
  if (!begun_) Begin();
  const size_t end = std::min(records_.size(), next_ + count);
  for (; next_ < end; ++next_) {
    const TRecDat& r = records_[next_];
    if (format_ == TRecordsFormat::Json) {
      // next_ counts records over all calls, so the comma rule holds across chunk boundaries.
      if (next_) body_ += ',';
      body_ += "{\"time\":\"";
      iso_.Append(body_, r.Time);
      body_ += "\",\"avg\":";
      AppendCellValues(body_, r, &TItemStat::Avg);
      body_ += ",\"max\":";
      AppendCellValues(body_, r, &TItemStat::Max);
      body_ += ",\"min\":";
      AppendCellValues(body_, r, &TItemStat::Min);
      body_ += '}';
    } else {
      // The CSV carries only the average of each item, to the minute; an invalid item leaves its
      // field empty between the commas.
      body_ += FormatDateTime("yyyy-mm-dd hh:nn", r.Time);
      for (const TItemStat& cell : r.Item) {
        body_ += ',';
        if (cell.Valid) AppendJsonFloat(body_, cell.Avg);
      }
      body_ += "\r\n";
    }
  }
  if (next_ < records_.size()) return false;
  // Only after the last record is the JSON array and object closed; the gathered records are then
  // released and done_ set.
  if (format_ == TRecordsFormat::Json) body_ += "]}";
  records_ = {};
  done_ = true;
  return true;
}

// Runs any pending writer to the end in one go, moves its text into Body and drops the writer, so
// the response is complete afterwards; a response without a writer is left as it is.
void CompleteBody(TWebResponse& response) {
  if (!response.Writer) return;
  while (!response.Writer->Step(SIZE_MAX)) {
  }
  response.Body = std::move(response.Writer->Body());
  response.Writer.reset();
}

// One Step with SIZE_MAX from a fresh writer writes every record at once and finishes the body.
std::string RecordsJson(const TStores& stores, int slot, TDateTime from, TDateTime to) {
  TRecordsWriter writer(stores, slot, from, to, TRecordsFormat::Json);
  writer.Step(SIZE_MAX);
  return std::move(writer.Body());
}

std::string RecordsCsv(const TStores& stores, int slot, TDateTime from, TDateTime to) {
  TRecordsWriter writer(stores, slot, from, to, TRecordsFormat::Csv);
  writer.Step(SIZE_MAX);
  return std::move(writer.Body());
}

bool ParseRecordRange(std::string_view query, TDateTime& from, TDateTime& to,
                      std::string& message) {
  const auto fromText = QueryValue(query, "from");
  const auto toText = QueryValue(query, "to");
  bool fromDate = false, toDate = false;
  if (!fromText || !toText) {
    message = "from と to に期間を指定してください (例: from=2020-11-01&to=2020-11-07)";
    return false;
  }
  if (!ParseIsoDateTime(*fromText, from, fromDate) || !ParseIsoDateTime(*toText, to, toDate)) {
    message = "日時は 2020-11-01 または 2020-11-01T09:00 の形で指定してください";
    return false;
  }
  // Times are written with four digits of year: the end of 9999 is as far as a range may reach,
  // and its last day taken whole ends a second before it.
  const TDateTime end = EncodeDate(9999, 12, 31) + 1;
  // A date-only "to" takes in its whole day: to=2020-11-07 becomes 2020-11-08 00:00, so
  // from=2020-11-01 to=2020-11-07 spans seven days; on 9999-12-31 it is capped a second before the
  // end.
  if (toDate) to = std::min(to + 1, end - kSecond);  // the whole day
  if (from >= end || to >= end) {
    message = "期間は 9999-12-31 23:59 までにしてください";
    return false;
  }
  // Equal bounds are refused too, since the record range excludes its end and would hold nothing.
  if (to <= from) {
    message = "to は from より後の日時にしてください";
    return false;
  }
  // A millisecond of slack for the rounding of date values.
  if (to - from > kMaxRecordDays + 0.001 * kSecond) {
    message = "一度に取り出せるのは31日分までです";
    return false;
  }
  return true;
}

// Lists exactly the paths HandleApiRequest answers, so a caller can route requests before calling
// it.
bool IsApiPath(std::string_view path) {
  return path == "/api/v1/rooms" || path == "/api/v1/now" || path == "/api/v1/events" ||
         path == "/api/v1/records" || path == "/api/v1/records.csv";
}

TWebResponse HandleApiRequest(const TWebRequest& request, const TWebContext& c,
                              TNowStatusCache& cache) {
  const TStores& s = *c.Stores;
  const std::string& path = request.Path;
  // The rooms list needs no room parameter; every other API path is checked for a room first.
  if (path == "/api/v1/rooms") return Json(200, RoomsJson(c, cache));
  const bool now = path == "/api/v1/now";
  const bool events = path == "/api/v1/events";
  const bool records = path == "/api/v1/records";
  const bool csv = path == "/api/v1/records.csv";
  if (!now && !events && !records && !csv) return Error(404, "そのページはありません");
  TWebResponse refusal;
  int slot = 0;
  if (!RequestRoom(request, s, slot, refusal)) return refusal;
  if (now) return Json(200, NowJson(c, slot, cache));
  if (events) return Json(200, EventsJson(s, slot));
  TDateTime from = 0, to = 0;
  std::string message;
  // Only records and records.csv reach this check, so a bad range never affects now or events.
  if (!ParseRecordRange(request.Query, from, to, message)) return Error(400, message);
  // Record responses carry a writer and no body yet; the body is built later through Step or
  // CompleteBody.
  TWebResponse r;
  if (records) {
    r.ContentType = kJson;
    r.Writer = std::make_shared<TRecordsWriter>(s, slot, from, to, TRecordsFormat::Json);
    return r;
  }
  r.ContentType = "text/csv; charset=utf-8";
  r.Writer = std::make_shared<TRecordsWriter>(s, slot, from, to, TRecordsFormat::Csv);
  // The file name's end date is one second before to, so the day-only example above gives
  // room2_20201101_20201107.csv for room 2 rather than naming 20201108.
  r.FileName = "room" + std::to_string(slot) + "_" + CompactDate(from) + "_" +
               CompactDate(to - kSecond) + ".csv";
  return r;
}

}  // namespace velk
