// SPDX-License-Identifier: MIT
#include "report/report_fixture.h"

#include <vector>

#include "settings/settings_files.h"

namespace velk::test {

// Every other item stays zeroed from r{}, so those cells are invalid. Radiation, humidity and CO2
// use one value for avg, max and min.
TRecDat ReportRecord(TDateTime t, float radiation, float air, float airMax, float airMin,
                     float humidity, float co2) {
  TRecDat r{};
  r.Time = t;
  r.Item[kSolarRadiation] = {1, radiation, radiation, radiation};
  r.Item[kAirTemperature] = {1, air, airMax, airMin};
  r.Item[kHumidity] = {1, humidity, humidity, humidity};
  r.Item[kCO2] = {1, co2, co2, co2};
  return r;
}

namespace {

// Each existing event moves down one place and the oldest slot's content is overwritten. The new
// event then takes place 0.
void AddEvent(TRoomEventDat& events, TDateTime date, const char* text) {
  // Newest first, as the list keeps them: callers add oldest first.
  for (int i = kEventCount - 1; i > 0; --i) events.Event[i] = events.Event[i - 1];
  events.Event[0] = TEventBase{date, text, {}};
  ++events.Count;
}

// A daily record with only air temperature set, at `position` in the daily ring.
void SetDay(TRoomDat& dat, int position, TDateTime date, float air) {
  TRecDat& d = dat.Day[position];
  d.Time = date;
  d.Item[kAirTemperature] = {1, air, air, air};
}

}  // namespace

void FillReportFixture(TStores& stores) {
  stores.SiteEst.Latitude = 35.6895;
  stores.SiteEst.Longitude = 139.6917;
  stores.SiteEst.Elevation = 0;
  for (int slot = 1; slot <= 3; ++slot) SetDefaultRoomEst(slot, stores.RoomEst[slot]);
  TRoomEst& room1 = stores.RoomEst[1];
  room1.Use = kUseCultivating;
  room1.Name = "1号棟";
  room1.BeginDate = EncodeDate(2026, 12, 10);
  stores.RoomEst[2].Use = kUsePaused;
  stores.RoomEst[2].Name = "2号棟";
  stores.RoomEst[3].Use = kUseNone;

  const TDateTime day = kReportDay;
  // Oldest first; written into the ring newest first below.
  std::vector<TRecDat> records;
  // 23:55 the day before, with values far outside the day's, so counting it by mistake would show
  // in the means.
  records.push_back(ReportRecord(day - 5 * kMinute, 0, -50, -50, -50, 50, 50));
  for (int k = 0; k < 288; ++k) {
    const TDateTime t = day + k * 5 * kMinute;
    const int minute = k * 5;
    TRecDat r{};
    r.Time = t;
    // From 06:00 to 07:55 and from 16:00 to 17:55, r stays an empty record with only its time.
    // These are the silent hours.
    if (minute < 6 * 60) {
      r = ReportRecord(t, 0, 10, 11, 9, 90, 500);
    } else if (minute >= 8 * 60 && minute < 16 * 60) {
      r = ReportRecord(t, 0.5f, 20, minute == 12 * 60 ? 30 : 25, 18, 60, 400);
    } else if (minute >= 18 * 60) {
      r = ReportRecord(t, 0, 12, 13, minute == 23 * 60 ? 5 : 11, 85, 600);
    }
    records.push_back(r);
  }
  // 00:00 of the next day; it must fall outside the day.
  records.push_back(ReportRecord(day + 1, 0, 100, 100, 100, 10, 10));

  TRoomDat& dat1 = stores.Dat(1);
  // Rec[0] holds the live record. The ring starts at Rec[1], newest first, so the 290 records are
  // copied in reverse.
  dat1.Rec[0] = ReportRecord(day + 1 + 6.0 / 24, 0, 7, 7, 7, 80, 450);  // the live record
  for (size_t i = 0; i < records.size(); ++i) dat1.Rec[1 + i] = records[records.size() - 1 - i];
  dat1.FirstTime = records.front().Time;
  dat1.LastTime = records.back().Time;
  // A daily record for the report day itself, with 99, that must not be taken as the day's mean.
  SetDay(dat1, 0, day, 99);
  SetDay(dat1, 1, day - 1, 15);
  SetDay(dat1, 2, day - 2, 12);
  SetDay(dat1, 3, day - 3, 50);

  TRoomEventDat& ev1 = stores.RoomEvent[1];
  AddEvent(ev1, day - 1 + 20.0 / 24, "前日のメモ");
  AddEvent(ev1, day + (2 * 60 + 41) * kMinute, "警報: 気温 3.2℃ 下限5.0未満");
  AddEvent(ev1, day + (3 * 60 + 10) * kMinute, "警報解除: 気温");
  AddEvent(ev1, day + (9 * 60 + 12) * kMinute, "灌水20分");
  AddEvent(ev1, day + 1 + 5.0 / 24, "今日のメモ");

  TRoomDat& dat2 = stores.Dat(2);
  for (int k = 0; k < 288; ++k) {
    // Times run from 00:00 minus 5 minutes back through the previous day, so none falls on the
    // report day.
    dat2.Rec[1 + k] = ReportRecord(day - k * 5 * kMinute - 5 * kMinute, 0, 15, 16, 14, 70, 420);
  }
}

}  // namespace velk::test
