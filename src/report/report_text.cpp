// SPDX-License-Identifier: MIT
#include "report/report_text.h"

#include <cmath>

#include "base/date_format.h"
#include "base/number_format.h"

namespace velk {
namespace {

// Indexed from Sunday at 0, as WeekdayText computes it.
const char* const kWeekdays[7] = {"日", "月", "火", "水", "木", "金", "土"};

std::string Num(double value, int dec) {
  // "-0.0" would read as a frost that was not there.
  std::string s = FormatFixed(value, dec);
  // A text of only "-", "0" and "." loses its sign: "-0.0" becomes "0.0", while "-0.5" keeps it
  // because '5' is another character.
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

const TDataEst& ItemEst(const TStores& stores, int slot, int item) {
  return stores.RoomEst[slot].Data[item];
}

std::string ClockText(TDateTime t) {
  return FormatDateTime(kFmtClock, t);
}

// The clock time of a period's end; the end of the day shows as 24:00.
std::string PeriodEnd(TDateTime day, TDateTime t) {
  // A time at or past the day's start plus kMsPerDay shows as "24:00", not as the next day's
  // "00:00".
  return ToMilliseconds(t) - ToMilliseconds(day) >= kMsPerDay ? "24:00" : ClockText(t);
}

struct TEventCounts {
  int Raised = 0;
  int Cleared = 0;
  int Memos = 0;
};

TEventCounts CountEvents(const TRoomReport& r) {
  TEventCounts c;
  for (const TReportEvent& e : r.Events) {
    if (e.Kind == TReportEventKind::Raised) ++c.Raised;
    if (e.Kind == TReportEventKind::Cleared) ++c.Cleared;
    if (e.Kind == TReportEventKind::Memo) ++c.Memos;
  }
  return c;
}

std::string AccumUnit(const std::string& unit) {
  return unit + "日";
}

std::string SilenceText(const TDailyReport& report, const TRoomReport& r) {
  std::string s = "受信なし 計" + DurationText(r.SilentMinutes);
  // Several gaps show the longest as "最長 from〜to". Example: total 90 minutes with a longest of 60
  // takes this branch.
  if (r.LongestSilentMinutes > 0 && r.LongestSilentMinutes < r.SilentMinutes) {
    s += " (最長 " + ClockText(r.LongestFrom) + "〜" + PeriodEnd(report.Day, r.LongestTo) + ")";
  } else if (r.LongestSilentMinutes > 0 && r.SilentMinutes < 24 * 60) {
    s += " (" + ClockText(r.LongestFrom) + "〜" + PeriodEnd(report.Day, r.LongestTo) + ")";
  }
  return s;
}

}  // namespace

// Example: 170 gives h 2 and m 50, "2時間50分"; 120 gives "2時間" with no minutes; 45 gives "45分".
std::string DurationText(int minutes) {
  const int h = minutes / 60;
  const int m = minutes % 60;
  if (h == 0) return std::to_string(m) + "分";
  return std::to_string(h) + "時間" + (m != 0 ? std::to_string(m) + "分" : std::string());
}

std::string WeekdayText(TDateTime day) {
  // Day 0, 30 December 1899, was a Saturday.
  return std::string("(") + kWeekdays[static_cast<int64_t>(DateOf(day) + 6) % 7] + ")";
}

std::string ReportDayText(TDateTime day) {
  const TDateParts p = DecodeDateTime(day);
  return std::to_string(p.Month) + "月" + std::to_string(p.Day) + "日" + WeekdayText(day);
}

std::string ReportSubject(const TStores& stores, const TDailyReport& report) {
  std::string s = "【日報】" + ReportDayText(report.Day);
  for (const TRoomReport& r : report.Rooms) {
    s += " " + r.Name;
    const TDayItemStat& air = r.Item[kAirTemperature];
    const TDataEst& est = ItemEst(stores, r.Slot, kAirTemperature);
    // Only the air temperature goes in the subject, as min〜max with its unit, or "記録なし" when the
    // day has no valid value.
    s += air.Valid ? " " + Num(air.Min, est.Dec) + "〜" + Num(air.Max, est.Dec) + est.Unit
                   : std::string(" 記録なし");
  }
  return s;
}

std::string ReportMailText(const TStores& stores, const TDailyReport& report) {
  std::string s =
      "UECS-VELK 日報\n" + FormatDateTime(kFmtJpDate, report.Day) + WeekdayText(report.Day);
  // The sunrise and sunset line appears only when at least one of the two is set.
  if (report.Sunrise > 0 || report.Sunset > 0) {
    s += "\n日の出 " + ClockText(report.Sunrise) + " 日の入 " + ClockText(report.Sunset);
  }
  s += "\n";
  if (report.Rooms.empty()) s += "\n使用中の部屋はありません。\n";
  for (const TRoomReport& r : report.Rooms) {
    s += "\n■" + r.Name + "\n";
    // A room without records skips the items, but its accumulation, alarms and memos below are
    // still written.
    if (r.Records == 0) {
      s += "記録なし (終日受信なし)\n";
    } else {
      for (int n = 0; n < kItemCount; ++n) {
        const TDayItemStat& st = r.Item[n];
        if (!st.Valid) continue;
        const TDataEst& est = ItemEst(stores, r.Slot, n);
        s += est.Name + " 最高 " + Num(st.Max, est.Dec) + " / 平均 " + Num(st.Avg, est.Dec) +
             " / 最低 " + Num(st.Min, est.Dec) + " " + est.Unit + "\n";
        // The day and night line follows the air temperature; a missing half shows "--", and the
        // difference appears only when both halves exist.
        if (n == kAirTemperature && (r.HasDayAvg || r.HasNightAvg)) {
          const auto part = [&](bool has, double v) { return has ? Num(v, est.Dec) : "--"; };
          s += "　昼 " + part(r.HasDayAvg, r.DayAvg) + " / 夜 " + part(r.HasNightAvg, r.NightAvg);
          if (r.HasDayAvg && r.HasNightAvg) s += " / 昼夜差 " + Num(r.DayAvg - r.NightAvg, est.Dec);
          s += " " + est.Unit + "\n";
        }
        if (n == kSolarRadiation && r.HasRadiation) {
          s += "　合計 " + Num(r.RadiationMJ, 2) + " MJ/㎡\n";
        }
      }
    }
    if (r.HasAccum) {
      const TDataEst& est = ItemEst(stores, r.Slot, kAirTemperature);
      s += "積算気温 " + Num(r.Accum, 1) + " " + AccumUnit(est.Unit) + " (" +
           FormatDateTime(kFmtDate, r.AccumFrom) + "から" + std::to_string(r.AccumDay) + "日目";
      if (r.Base) s += "、基準 " + FormatFloat(*r.Base) + est.Unit;
      s += ")\n";
    }
    const TEventCounts c = CountEvents(r);
    // Raised and cleared alarms are listed together in the order of r.Events; memos get their own
    // count and list below.
    if (c.Raised + c.Cleared > 0) {
      s += "警報 " + std::to_string(c.Raised) + "件・解除 " + std::to_string(c.Cleared) + "件\n";
      for (const TReportEvent& e : r.Events) {
        if (e.Kind != TReportEventKind::Memo) s += "　" + ClockText(e.Time) + " " + e.Text + "\n";
      }
    } else {
      s += "警報なし\n";
    }
    if (c.Memos > 0) {
      s += "メモ " + std::to_string(c.Memos) + "件\n";
      for (const TReportEvent& e : r.Events) {
        if (e.Kind == TReportEventKind::Memo) s += "　" + ClockText(e.Time) + " " + e.Text + "\n";
      }
    }
    // Silence is listed only for a room with records, since a room without any already reads
    // "終日受信なし".
    if (r.SilentMinutes > 0 && r.Records > 0) s += SilenceText(report, r) + "\n";
  }
  s += "\n(0:00〜24:00の5分記録から。最高・最低は5分間の最大・最小、平均は5分平均の平均)\n";
  return s;
}

std::string ReportShortText(const TStores& stores, const TDailyReport& report, size_t maxBytes) {
  std::string s = "【日報】" + ReportDayText(report.Day) + " 最高/平均/最低\n";
  for (const TRoomReport& r : report.Rooms) {
    s += "■" + r.Name + "\n";
    if (r.Records == 0) {
      s += "記録なし\n";
      continue;
    }
    // The three chart items first, each "name max/avg/min unit", two to a line.
    std::string line;
    int onLine = 0;
    // Entries go two to a line, and the day-night difference counts as a second entry: air
    // temperature with a difference fills its line, so the next item starts a new one.
    for (const int n : kReportChartItems) {
      const TDayItemStat& st = r.Item[n];
      if (!st.Valid) continue;
      const TDataEst& est = ItemEst(stores, r.Slot, n);
      if (onLine == 2) {
        s += line + "\n";
        line.clear();
        onLine = 0;
      }
      if (onLine > 0) line += " ";
      line += est.Name + " " + Num(st.Max, est.Dec) + "/" + Num(st.Avg, est.Dec) + "/" +
              Num(st.Min, est.Dec) + est.Unit;
      ++onLine;
      if (n == kAirTemperature && r.HasDayAvg && r.HasNightAvg) {
        line += " 昼夜差" + Num(r.DayAvg - r.NightAvg, est.Dec);
        ++onLine;
      }
    }
    if (!line.empty()) s += line + "\n";
    std::string extra;
    if (r.HasRadiation) extra += "日射" + Num(r.RadiationMJ, 1) + "MJ";
    if (r.HasAccum) {
      if (!extra.empty()) extra += " ";
      extra += "積算" + Num(r.Accum, 0) + AccumUnit(ItemEst(stores, r.Slot, kAirTemperature).Unit);
    }
    if (!extra.empty()) s += extra + "\n";
    const TEventCounts c = CountEvents(r);
    std::string counts = "警報" + std::to_string(c.Raised) + " 解除" + std::to_string(c.Cleared);
    if (c.Memos > 0) counts += " メモ" + std::to_string(c.Memos);
    if (r.SilentMinutes > 0) counts += " 受信なし" + DurationText(r.SilentMinutes);
    s += counts + "\n";
  }
  // The cut comes last, so it can fall anywhere in the rooms.
  return ShortenText(s, maxBytes);
}

std::string ShortenText(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // "…" is three bytes in UTF-8; a limit under three gives "".
  static constexpr std::string_view kMore = "…";
  if (maxBytes < kMore.size()) return {};
  const size_t room = maxBytes - kMore.size();
  // Whole lines first.
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t lf = text.find('\n', pos);
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    // Each line is measured with its LF. Example: maxBytes 10 leaves room 7; "abc\n" ends at 4 and
    // fits, "defg\n" would end at 9 and does not, so the result is "abc\n…".
    if (next > room) break;
    end = next;
    pos = next;
  }
  if (end == 0) {
    // Not one line fits: cut it before a byte that starts a character.
    end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return std::string(text.substr(0, end)) + std::string(kMore);
}

}  // namespace velk
