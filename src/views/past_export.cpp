// SPDX-License-Identifier: MIT
#include "views/past_export.h"

#include <vector>

#include "base/date_time.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "views/past_chart.h"

namespace velk {
namespace {

// The memos and events of a date that lie in [start, end], each after a space.
std::string MemoOfDate(const TRoomEventDat& events, double date, double start, double end) {
  std::string text;
  for (const TEventBase& e : events.Event) {
    // An event counts only when it is set, falls on this date and lies inside the window, so the
    // window's first date picks up no events from before its start.
    if (e.Date == 0 || DateOf(e.Date) != date || e.Date < start || e.Date > end) continue;
    text += ' ';
    text += e.Text;
  }
  return text;
}

}  // namespace

std::string FormatPastWindowCsv(const TRoomEst& room, const TRoomDat& store,
                                const TRoomEventDat& events, int span, double windowEnd) {
  const TPastWindow w = SetUpPastWindow(store, span, windowEnd);
  std::vector<const TRecDat*> records;
  ForEachWindowRecord(store, w, [&](int pos, const TRecDat& rec) {
    // In 5-minute mode, ring position 0 holds the live record, off the 5-minute grid, and is left
    // out; daily mode keeps every position.
    if (w.Daily || pos != 0) records.push_back(&rec);
  });
  std::string out = FormatRecordCsvHeader(room);
  for (size_t i = 0; i < records.size(); ++i) {
    const double date = DateOf(records[i]->Time);
    // Records run oldest first, so a record is its date's last when the next one has another date
    // or no record follows.
    const bool lastOfDate = i + 1 == records.size() || DateOf(records[i + 1]->Time) != date;
    const std::string memo = lastOfDate ? MemoOfDate(events, date, w.Start, w.End) : "";
    out += FormatRecordCsvLine(memo, *records[i]);
  }
  return out;
}

bool SavePastWindowCsv(const TAppEnv& env, const std::string& path, const TRoomEst& room,
                       const TRoomDat& store, const TRoomEventDat& events, int span,
                       double windowEnd) {
  // The CSV is built in UTF-8 and converted to code page 932 just before writing.
  if (WriteWholeFile(path,
                     Utf8ToCp932(FormatPastWindowCsv(room, store, events, span, windowEnd)))) {
    return true;
  }
  WriteSystemLog(env, "PastStatus: CSV保存失敗: " + path);
  return false;
}

}  // namespace velk
