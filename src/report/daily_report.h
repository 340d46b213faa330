// SPDX-License-Identifier: MIT
// What the daily report says about one calendar day of each room in use, computed from the
// stores alone: the day's maximum, mean and minimum of each item as the "現在" tab takes them, the
// day and night means of the air temperature split at the site's sunrise and sunset, the solar
// radiation total, the accumulated temperature since the begin of cultivation, the alarms and
// memos of the day, and how long the room received nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "store/stores.h"

namespace velk {

inline constexpr int kPeriodsPerDay = 288;

struct TDayItemStat {
  bool Valid = false;
  double Max = 0;  // largest Max of the day's 5-minute records
  double Avg = 0;  // mean of their Avg
  double Min = 0;  // smallest Min
};

enum class TReportEventKind { Raised, Cleared, Memo };

struct TReportEvent {
  TDateTime Time = 0;
  TReportEventKind Kind = TReportEventKind::Memo;
  std::string Text;
};

// One 5-minute record of the day for the chart; NaN where the cell holds no value.
struct TReportSample {
  TDateTime Time;
  float Value[3];  // air temperature, humidity, CO2
};
inline constexpr int kReportChartItems[3] = {kAirTemperature, kHumidity, kCO2};

struct TRoomReport {
  int Slot = 0;
  std::string Name;
  int Records = 0;  // 5-minute records of the day that hold a value
  TDayItemStat Item[kItemCount];
  // Air temperature from sunrise up to sunset, and before sunrise and from sunset on.
  bool HasDayAvg = false;
  bool HasNightAvg = false;
  double DayAvg = 0;
  double NightAvg = 0;
  // MJ/m²: each 5-minute mean counts for 300 s (kW/m², or W/m² when the unit says so).
  bool HasRadiation = false;
  double RadiationMJ = 0;
  // Accumulated daily mean air temperature from the begin of cultivation through the day, each
  // day's mean reduced by the base when there is one (never below 0), as the forecast counts.
  bool HasAccum = false;
  double Accum = 0;
  TDateTime AccumFrom = 0;
  int AccumDay = 0;  // the day's number counted from the begin day (day 1)
  std::optional<double> Base;
  std::vector<TReportEvent> Events;  // oldest first
  // Periods of the day without any value: their total and the longest run, which received
  // nothing from LongestFrom up to LongestTo.
  int SilentMinutes = 0;
  int LongestSilentMinutes = 0;
  TDateTime LongestFrom = 0;
  TDateTime LongestTo = 0;
  std::vector<TReportSample> Samples;  // oldest first
};

struct TDailyReport {
  TDateTime Day = 0;
  double Sunrise = 0;  // fractions of the day at the site; both 0 without a crossing
  double Sunset = 0;
  std::vector<TRoomReport> Rooms;  // slots 1 to 5 in use, in slot order
};

// The report of `day` (a date) for every room in use. `base` is the base temperature of the
// accumulation (none: the plain sum). Reads the ring from its newest position down to the day,
// the daily records before it and the events; allocates only the texts and samples.
TDailyReport BuildDailyReport(const TStores& stores, TDateTime day, std::optional<double> base);

// One room, for a slot 1 to 5 whatever its state.
TRoomReport BuildRoomReport(const TStores& stores, int slot, TDateTime day, double sunrise,
                            double sunset, std::optional<double> base);

}  // namespace velk
