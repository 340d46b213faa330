// SPDX-License-Identifier: MIT
#include "report/daily_report.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "views/sun_times.h"

namespace velk {
namespace {

constexpr int64_t kPeriodMs = 5 * 60'000;
constexpr int kJstOffsetHours = 9;

struct TSum {
  double Sum = 0;
  int Count = 0;
};

// MJ/m² that one 5-minute mean of the radiation stands for: kW/m² × 300 s = 0.3 MJ/m², or a
// thousandth of it for a unit in W/m².
double RadiationFactor(const std::string& unit) {
  return !unit.empty() && (unit[0] == 'W' || unit[0] == 'w') ? 0.0003 : 0.3;
}

TReportEventKind EventKind(const std::string& text) {
  if (text.starts_with("警報解除")) return TReportEventKind::Cleared;
  if (text.starts_with("警報")) return TReportEventKind::Raised;
  return TReportEventKind::Memo;
}

// Daily means of the air temperature before `day`, from the begin day on, as the forecast adds
// them (each reduced by the base, never below 0). Daily records run newest first; a position
// that is not older than the one before it is left over from an earlier build and ends the walk.
double AccumulateBefore(const TRoomDat& dat, TDateTime begin, TDateTime day,
                        std::optional<double> base) {
  double sum = 0;
  TDateTime previous = std::numeric_limits<double>::infinity();
  for (const TRecDat& d : dat.Day) {
    if (d.Time == 0) break;
    const TDateTime date = DateOf(d.Time);
    if (date >= previous) break;
    previous = date;
    if (date >= day) continue;
    if (date < begin) break;
    const TItemStat& cell = d.Item[kAirTemperature];
    if (!cell.Valid) continue;
    const double v = cell.Avg;
    sum += base ? std::max(0.0, v - *base) : v;
  }
  return sum;
}

}  // namespace

TRoomReport BuildRoomReport(const TStores& stores, int slot, TDateTime day, double sunrise,
                            double sunset, std::optional<double> base) {
  TRoomReport r;
  r.Slot = slot;
  const TRoomEst& est = stores.RoomEst[slot];
  r.Name = est.Name;
  r.Base = base;
  day = DateOf(day);
  const TRoomDat& dat = *stores.RoomDat[slot];

  // Whole milliseconds as CalcNowStatus takes them, so that a record at midnight falls on its day.
  const int64_t dayMs = ToMilliseconds(day);
  const double from = static_cast<double>(dayMs) - 0.5;
  const double to = static_cast<double>(dayMs + kMsPerDay) - 0.5;
  const bool hasSun = sunrise > 0 || sunset > 0;
  const int64_t riseMs = std::llround(sunrise * kMsPerDay);
  const int64_t setMs = std::llround(sunset * kMsPerDay);
  const double radiationFactor = RadiationFactor(est.Data[kSolarRadiation].Unit);

  TSum avg[kItemCount];
  TSum dayPart;
  TSum nightPart;
  bool has[kPeriodsPerDay] = {};
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

  for (const TRecDat& rec : dat.Rec) {
    if (rec.Time == 0) continue;
    const double t = rec.Time * static_cast<double>(kMsPerDay);
    if (t < from) break;  // older positions hold older records
    if (t >= to) continue;
    const int64_t ofDay = ToMilliseconds(rec.Time) - dayMs;
    bool any = false;
    for (int n = 0; n < kItemCount; ++n) {
      const TItemStat& cell = rec.Item[n];
      if (!cell.Valid) continue;
      any = true;
      TDayItemStat& s = r.Item[n];
      if (!s.Valid || cell.Max > s.Max) s.Max = cell.Max;
      if (!s.Valid || cell.Min < s.Min) s.Min = cell.Min;
      s.Valid = true;
      avg[n].Sum += cell.Avg;
      ++avg[n].Count;
    }
    if (!any) continue;
    ++r.Records;
    has[std::clamp<int64_t>((ofDay + kPeriodMs / 2) / kPeriodMs, 0, kPeriodsPerDay - 1)] = true;
    const TItemStat& air = rec.Item[kAirTemperature];
    if (air.Valid && hasSun) {
      TSum& part = ofDay >= riseMs && ofDay < setMs ? dayPart : nightPart;
      part.Sum += air.Avg;
      ++part.Count;
    }
    const TItemStat& sun = rec.Item[kSolarRadiation];
    if (sun.Valid) {
      r.HasRadiation = true;
      r.RadiationMJ += sun.Avg * radiationFactor;
    }
    TReportSample sample{rec.Time, {kNone, kNone, kNone}};
    for (int k = 0; k < 3; ++k) {
      const TItemStat& cell = rec.Item[kReportChartItems[k]];
      if (cell.Valid) sample.Value[k] = cell.Avg;
    }
    r.Samples.push_back(sample);
  }
  std::reverse(r.Samples.begin(), r.Samples.end());
  for (int n = 0; n < kItemCount; ++n) {
    if (avg[n].Count > 0) r.Item[n].Avg = avg[n].Sum / avg[n].Count;
  }
  if (dayPart.Count > 0) {
    r.HasDayAvg = true;
    r.DayAvg = dayPart.Sum / dayPart.Count;
  }
  if (nightPart.Count > 0) {
    r.HasNightAvg = true;
    r.NightAvg = nightPart.Sum / nightPart.Count;
  }

  // Period k ends at 5 × k minutes after midnight (the record stamped 00:00 opens the day).
  int run = 0;
  for (int k = 0; k <= kPeriodsPerDay; ++k) {
    if (k < kPeriodsPerDay && !has[k]) {
      ++run;
      r.SilentMinutes += 5;
      continue;
    }
    if (run * 5 > r.LongestSilentMinutes) {
      r.LongestSilentMinutes = run * 5;
      r.LongestTo = day + (k - 1) * 5 * kMinute;
      r.LongestFrom = r.LongestTo - run * 5 * kMinute;
    }
    run = 0;
  }

  const TDateTime begin = DateOf(est.BeginDate);
  if (est.BeginDate > 0 && begin <= day) {
    r.HasAccum = true;
    r.AccumFrom = begin;
    r.AccumDay = static_cast<int>(day - begin) + 1;
    r.Accum = AccumulateBefore(dat, begin, day, base);
    if (r.Item[kAirTemperature].Valid) {
      const double v = static_cast<float>(r.Item[kAirTemperature].Avg);
      r.Accum += base ? std::max(0.0, v - *base) : v;
    }
  }

  const TRoomEventDat& events = stores.RoomEvent[slot];
  for (int i = kEventCount - 1; i >= 0; --i) {
    const TEventBase& e = events.Event[i];
    if (e.Date == 0 || DateOf(e.Date) != day) continue;
    r.Events.push_back({e.Date, EventKind(e.Text), e.Text});
  }
  std::stable_sort(r.Events.begin(), r.Events.end(),
                   [](const TReportEvent& a, const TReportEvent& b) { return a.Time < b.Time; });
  return r;
}

TDailyReport BuildDailyReport(const TStores& stores, TDateTime day, std::optional<double> base) {
  TDailyReport report;
  report.Day = DateOf(day);
  const TSiteEst& site = stores.SiteEst;
  CalcSunTimes(report.Day, kJstOffsetHours, site.Latitude, site.Longitude, site.Elevation,
               report.Sunrise, report.Sunset);
  for (int slot = 1; slot < kRoomSlots; ++slot) {
    if (stores.RoomEst[slot].Use == kUseNone) continue;
    report.Rooms.push_back(
        BuildRoomReport(stores, slot, report.Day, report.Sunrise, report.Sunset, base));
  }
  return report;
}

}  // namespace velk
