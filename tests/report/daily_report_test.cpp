// SPDX-License-Identifier: MIT
#include "report/daily_report.h"

#include <gtest/gtest.h>

#include <string>

#include "report/report_fixture.h"

namespace velk {
namespace {

using test::kReportDay;

// gtest builds a new fixture object for each test, so a test that edits stores leaves the others
// untouched.
class DailyReport : public ::testing::Test {
 protected:
  DailyReport() { test::FillReportFixture(stores); }
  TStores stores;
};

TEST_F(DailyReport, FixtureDayAsWorkedOutByHand) {
  // Asking at 06:00 of the day still reports the day itself. Base 10 subtracts 10 from each day's
  // mean in the accumulation.
  const TDailyReport report = BuildDailyReport(stores, kReportDay + 0.25, 10.0);
  EXPECT_EQ(report.Day, kReportDay);
  // The split below relies on the sun rising after 06:00 and setting before 18:00.
  EXPECT_GT(report.Sunrise, 6.0 / 24);
  EXPECT_LT(report.Sunrise, 8.0 / 24);
  EXPECT_GT(report.Sunset, 16.0 / 24);
  EXPECT_LT(report.Sunset, 18.0 / 24);
  // Room 2 is paused and still listed; room 3 is not in use and is left out.
  ASSERT_EQ(report.Rooms.size(), 2u);  // room 3 is not in use
  const TRoomReport& r = report.Rooms[0];
  EXPECT_EQ(r.Slot, 1);
  EXPECT_EQ(r.Name, "1号棟");
  EXPECT_EQ(r.Records, 240);

  const TDayItemStat& air = r.Item[kAirTemperature];
  const TDayItemStat& hum = r.Item[kHumidity];
  const TDayItemStat& co2 = r.Item[kCO2];
  const struct {
    const char* what;
    double got;
    double want;
  } cases[] = {
      {"air max", air.Max, 30},
      {"air mean", air.Avg, 14.6},
      {"air min", air.Min, 5},
      {"humidity max", hum.Max, 90},
      {"humidity mean", hum.Avg, 76.5},
      {"humidity min", hum.Min, 60},
      {"CO2 max", co2.Max, 600},
      {"CO2 mean", co2.Avg, 490},
      {"CO2 min", co2.Min, 400},
      {"day mean", r.DayAvg, 20},
      {"night mean", r.NightAvg, 11},
      {"radiation MJ/m2", r.RadiationMJ, 14.4},
      {"accumulation, base 10", r.Accum, 11.6},
      {"silent minutes", static_cast<double>(r.SilentMinutes), 240},
      {"longest silence", static_cast<double>(r.LongestSilentMinutes), 120},
      {"silent from", r.LongestFrom, kReportDay + (5 * 60 + 55) * kMinute},
      {"silent to", r.LongestTo, kReportDay + (7 * 60 + 55) * kMinute},
      {"accumulation from", r.AccumFrom, EncodeDate(2026, 12, 10)},
      {"accumulation day", static_cast<double>(r.AccumDay), 3},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5) << c.what;
  // Items from humidity deficit on have no valid cell in any record, so none has a statistic.
  EXPECT_TRUE(air.Valid && r.HasDayAvg && r.HasNightAvg && r.HasRadiation && r.HasAccum);
  for (int n = kHumidityDeficit; n < kItemCount; ++n) EXPECT_FALSE(r.Item[n].Valid) << n;

  // Only the day's three events are kept, oldest first. The memos before and after the day are
  // dropped.
  ASSERT_EQ(r.Events.size(), 3u);
  EXPECT_EQ(r.Events[0].Kind, TReportEventKind::Raised);
  EXPECT_EQ(r.Events[1].Kind, TReportEventKind::Cleared);
  EXPECT_EQ(r.Events[2].Kind, TReportEventKind::Memo);
  EXPECT_EQ(r.Events[2].Text, "灌水20分");

  // The chart gets the records with data, oldest first, NaN where a cell has none.
  ASSERT_EQ(r.Samples.size(), 240u);
  EXPECT_EQ(r.Samples.front().Time, kReportDay);
  EXPECT_EQ(r.Samples.back().Time, kReportDay + (23 * 60 + 55) * kMinute);
  EXPECT_FLOAT_EQ(r.Samples.front().Value[0], 10);
  EXPECT_FLOAT_EQ(r.Samples.back().Value[2], 600);
}

TEST_F(DailyReport, AccumulationWithoutBaseAndWithoutBeginDate) {
  // Without a base, the accumulation is the plain sum of day means from the begin date: 12 + 15 +
  // 14.6 = 41.6.
  EXPECT_NEAR(BuildDailyReport(stores, kReportDay, std::nullopt).Rooms[0].Accum, 41.6, 1e-5);
  // A begin after the day, or none, gives no accumulation.
  stores.RoomEst[1].BeginDate = kReportDay + 1;
  EXPECT_FALSE(BuildDailyReport(stores, kReportDay, 10.0).Rooms[0].HasAccum);
  stores.RoomEst[1].BeginDate = 0;
  EXPECT_FALSE(BuildDailyReport(stores, kReportDay, 10.0).Rooms[0].HasAccum);
  // Begun on the day itself: the day alone.
  stores.RoomEst[1].BeginDate = kReportDay + 0.4;
  const TRoomReport r = BuildDailyReport(stores, kReportDay, std::nullopt).Rooms[0];
  EXPECT_EQ(r.AccumDay, 1);
  EXPECT_NEAR(r.Accum, 14.6, 1e-5);
}

// Room 2 holds only records from the day before, so all 1440 minutes of the day are silent, in one
// stretch.
TEST_F(DailyReport, DayWithoutRecordsIsSilentAllDay) {
  const TRoomReport r = BuildDailyReport(stores, kReportDay, std::nullopt).Rooms[1];
  EXPECT_EQ(r.Slot, 2);
  EXPECT_EQ(r.Records, 0);
  EXPECT_EQ(r.SilentMinutes, 24 * 60);
  EXPECT_EQ(r.LongestSilentMinutes, 24 * 60);
  EXPECT_FALSE(r.HasDayAvg || r.HasNightAvg || r.HasRadiation || r.HasAccum);
  for (const TDayItemStat& s : r.Item) EXPECT_FALSE(s.Valid);
  EXPECT_TRUE(r.Samples.empty());
  // A day before anything was stored, in a ring that is all empty.
  const TRoomReport none = BuildDailyReport(stores, EncodeDate(2020, 1, 1), std::nullopt).Rooms[0];
  EXPECT_EQ(none.Records, 0);
  EXPECT_TRUE(none.Events.empty());
}

// At 80° north in December the sun neither rises nor sets. Sunrise and sunset are reported as 0,
// and there are no day and night means, but the item statistics still come out.
TEST_F(DailyReport, NoSunCrossingLeavesDayAndNightOpen) {
  stores.SiteEst.Latitude = 80;  // polar night in December
  const TDailyReport report = BuildDailyReport(stores, kReportDay, std::nullopt);
  EXPECT_EQ(report.Sunrise, 0);
  EXPECT_EQ(report.Sunset, 0);
  EXPECT_FALSE(report.Rooms[0].HasDayAvg || report.Rooms[0].HasNightAvg);
  EXPECT_TRUE(report.Rooms[0].Item[kAirTemperature].Valid);
}

// The fixture's kW figure gives 96 × 0.5 × 0.3 = 14.4. In watts each record counts a thousandth of
// that, so the total is 0.0144.
TEST_F(DailyReport, RadiationInWattsCountsAThousandthPerRecord) {
  stores.RoomEst[1].Data[kSolarRadiation].Unit = "W/㎡";
  EXPECT_NEAR(BuildDailyReport(stores, kReportDay, std::nullopt).Rooms[0].RadiationMJ, 0.0144,
              1e-8);
}

}  // namespace
}  // namespace velk
