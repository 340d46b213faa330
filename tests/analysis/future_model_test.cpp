// SPDX-License-Identifier: MIT
#include "analysis/future_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "settings/settings_files.h"
#include "store/record_stats.h"
#include "support/test_env.h"

namespace velk {
namespace {

TEST(FutureTexts, ValuesWithTheTargetsDecimalsAndUnit) {
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  TFutureEst est;  // air temperature: 1 decimal, "℃"
  EXPECT_EQ(FutureValueText(1234.56, true, est, &room), "1234.6 ℃ d");
  EXPECT_EQ(FutureValueText(1234.56, false, est, &room), "--");
  EXPECT_EQ(FutureValueText(0.0, true, est, &room), "--");
  EXPECT_EQ(FutureValueText(-3.0, true, est, &room), "--");
  est.Target = 0;
  EXPECT_EQ(FutureValueText(12.345, true, est, &room), "12.35 kW/㎡(MJ) d");
  est.Target = 10;
  EXPECT_EQ(FutureValueText(12.5, true, est, &room), "12  d");  // no item: 0 decimals, no unit
  EXPECT_EQ(FutureValueText(12.5, true, est, nullptr), "12  d");
  est.Target = 1;
  est.Base = 10;
  EXPECT_EQ(FutureValueText(850.04, true, est, &room), "850.0 ℃ d (基準値 10)");
  // Nothing above the base yet is an answer too; no answer stays "--".
  EXPECT_EQ(FutureValueText(0.0, true, est, &room), "0.0 ℃ d (基準値 10)");
  EXPECT_EQ(FutureValueText(0.0, false, est, &room), "--");
  EXPECT_EQ(FutureValueText(-1.0, true, est, &room), "--");
}

TEST(FutureTexts, ReachDayCountsTheBeginDayAsDayOne) {
  TFutureResult r;
  ClearFutureResult(r);
  EXPECT_EQ(ReachDayText(r), "--");
  r.BaseDay = EncodeDate(2020, 4, 1);
  r.ReachDay = EncodeDate(2020, 5, 5);
  EXPECT_EQ(ReachDayText(r), "35日目 2020年05月05日");
  r.ReachDay = r.BaseDay;
  EXPECT_EQ(ReachDayText(r), "1日目 2020年04月01日");
}

// Room 1 whose ring holds 2020/04/01 to now (2020/04/15 10:00), 20 ℃ all the time.
class FutureModel : public ::testing::Test {
 protected:
  FutureModel() : t(EncodeDateTime(2020, 4, 15, 10, 0)), model(t.env, stores) {
    SetDefaultRoomEst(1, stores.RoomEst[1]);
    TRoomDat& d = stores.Dat(1);
    const TDateTime now = t.env.Now();
    const int count = static_cast<int>((now - EncodeDate(2020, 4, 1)) * 288);
    for (int k = 0; k <= count; ++k) {
      TRecDat& r = d.Rec[k];
      r.Time = now - k * 5 * kMinute;
      r.Item[kAirTemperature] = {1, 20.0f, 20.0f, 20.0f};
    }
    d.FirstTime = d.Rec[count].Time;
    d.LastTime = now;
    model.SetSlot(1);
  }
  test::TestEnv t;
  TStores stores;
  TFutureModel model;
};

TEST_F(FutureModel, ComputeRebuildsTodaysDailyRecordFirst) {
  TRoomDat& d = stores.Dat(1);
  // A stale build of this morning that ended on 14 April, with today's record at 0.
  d.Day[0] = {EncodeDate(2020, 4, 15), {}};
  TFutureEst& e = model.Est(0);
  e.BDay = EncodeDate(2020, 4, 1);
  e.MEvent = kDayLatest;  // shown yesterday: the latest day moves on to today when computing
  e.MDay = EncodeDate(2020, 4, 14);
  model.Compute(0);
  EXPECT_EQ(d.Day[14].Time, EncodeDate(2020, 4, 1));
  EXPECT_EQ(e.MDay, EncodeDate(2020, 4, 15));
  EXPECT_DOUBLE_EQ(model.Result(0).PassValue, 300.0);
  EXPECT_EQ(model.PassText(0), "300.0 ℃ d");
  EXPECT_EQ(model.LaterText(1), "--");

  // An older newest record is kept as it stands (the nightly build has not run yet).
  d.Day[0].Time = EncodeDate(2020, 4, 14);
  d.Day[0].Item[kAirTemperature].Avg = 99.0f;
  model.Compute(0);
  EXPECT_EQ(d.Day[0].Item[kAirTemperature].Avg, 99.0f);
}

TEST_F(FutureModel, DayNumbersAndPickerDatesFollowTheBeginDay) {
  model.Est(0).BDay = EncodeDateTime(2020, 4, 1, 9, 0);
  EXPECT_EQ(model.DateForDayNumber(0, 1), EncodeDate(2020, 4, 1));
  EXPECT_EQ(model.DateForDayNumber(0, 200), EncodeDate(2020, 10, 17));
  EXPECT_EQ(model.DateForDayNumber(0, 0), std::nullopt);  // before the begin day
  EXPECT_EQ(model.DateForDayNumber(0, 65535), EncodeDate(2020, 4, 1) + 65534);
  EXPECT_EQ(model.DateForDayNumber(0, INT32_MAX), std::nullopt);
  EXPECT_EQ(model.DayNumberForDate(0, EncodeDate(2020, 10, 17)), 200);
  EXPECT_EQ(model.DayNumberForDate(0, EncodeDateTime(2020, 4, 1, 23, 0)), 1);
}

TEST_F(FutureModel, ChartShowsTheProjectionBeyondTheNewestDayApart) {
  BuildDailyRecords(stores.Dat(1));
  // Before any computation: empty, over the begin day (today), not day 0.
  TFutureChart empty = model.Chart(0);
  EXPECT_EQ(empty.AxisBegin, EncodeDate(2020, 4, 15));
  EXPECT_EQ(empty.AxisEnd, EncodeDate(2020, 4, 15));
  EXPECT_TRUE(empty.DataX.empty() && empty.ProjX.empty());

  TFutureEst& e = model.Est(0);
  e.MEvent = kDayAny;
  e.BDay = EncodeDate(2020, 4, 1);
  e.MDay = EncodeDate(2020, 4, 15);
  e.LaterDays = 20;
  model.Compute(0);
  TFutureChart c = model.Chart(0);
  EXPECT_EQ(c.AxisBegin, EncodeDate(2020, 4, 1));
  EXPECT_EQ(c.AxisEnd, EncodeDate(2020, 4, 20));  // day 20
  ASSERT_EQ(c.DataX.size(), 15u);
  EXPECT_EQ(c.DataX.back(), EncodeDate(2020, 4, 15));
  EXPECT_EQ(c.DataY.back(), 300.0);
  // From the newest day's total to day 20 with its answer, 400.
  EXPECT_EQ(c.ProjX, (std::vector<double>{EncodeDate(2020, 4, 15), EncodeDate(2020, 4, 20)}));
  EXPECT_EQ(c.ProjY, (std::vector<double>{300.0, 400.0}));
  EXPECT_EQ(model.LaterText(0), "400.0 ℃ d");

  // With an earlier end day still from the newest total on, to the reach day beyond day N.
  e.MDay = EncodeDate(2020, 4, 10);
  e.OverVal = 500;
  model.Compute(0);
  c = model.Chart(0);
  EXPECT_EQ(model.ReachText(0), "25日目 2020年04月25日");
  EXPECT_EQ(c.AxisEnd, EncodeDate(2020, 4, 25));
  EXPECT_EQ(c.DataX.size(), 15u);
  EXPECT_EQ(c.ProjX, (std::vector<double>{EncodeDate(2020, 4, 15), EncodeDate(2020, 4, 25)}));
  EXPECT_EQ(c.ProjY, (std::vector<double>{300.0, 500.0}));
  e.OverVal = 0;

  // Beyond the year of the series too: the line reaches the answer of day 400.
  e.LaterDays = 400;
  model.Compute(0);
  c = model.Chart(0);
  EXPECT_EQ(c.AxisEnd, EncodeDate(2020, 4, 1) + 399);
  EXPECT_EQ(c.ProjX.back(), EncodeDate(2020, 4, 1) + 399);
  EXPECT_DOUBLE_EQ(c.ProjY.back(), model.Result(0).LaterValue);

  // No projection: the axis ends at the end reference day, points with nothing yet are left out.
  e.MDay = EncodeDate(2020, 4, 10);
  e.LaterDays = 0;
  model.Compute(0);
  c = model.Chart(0);
  EXPECT_EQ(c.AxisEnd, EncodeDate(2020, 4, 10));
  EXPECT_EQ(c.DataX.size(), 10u);
  EXPECT_TRUE(c.ProjX.empty());
}

TEST_F(FutureModel, ABaseAboveEveryDayGivesZeroNotNothing) {
  BuildDailyRecords(stores.Dat(1));
  TFutureEst& e = model.Est(0);
  e.MEvent = kDayAny;
  e.BDay = EncodeDate(2020, 4, 1);
  e.MDay = EncodeDate(2020, 4, 15);
  e.LaterDays = 20;
  e.Base = 25.0;  // 20 ℃ every day
  model.Compute(0);
  EXPECT_EQ(model.PassText(0), "0.0 ℃ d (基準値 25)");
  EXPECT_EQ(model.LaterText(0), "0.0 ℃ d (基準値 25)");
  // An end day without data is no answer of its own; day 20 does not depend on it.
  e.MDay = EncodeDate(2020, 4, 16);
  model.Compute(0);
  EXPECT_EQ(model.PassText(0), "--");
  EXPECT_EQ(model.LaterText(0), "0.0 ℃ d (基準値 25)");
}

TEST_F(FutureModel, SettingsSurviveASaveAndLoad) {
  model.Est(1).Target = 7;
  model.Est(1).OverVal = 4000;
  ASSERT_TRUE(model.Save());
  TFutureModel other(t.env, stores);
  ASSERT_TRUE(other.Load());
  EXPECT_EQ(other.Est(1).Target, 7);
  EXPECT_EQ(other.OverValText(1), "4000.0");
  // A value with more decimals than its item keeps them, so that it reads back unchanged.
  other.Est(1).OverVal = 250.55;
  EXPECT_EQ(other.OverValText(1), "250.55");
  other.Est(1).Target = kCO2;  // no decimals
  EXPECT_EQ(other.OverValText(1), "250.55");
  other.Est(1).OverVal = 1200;
  EXPECT_EQ(other.OverValText(1), "1200");
  EXPECT_EQ(other.ReachText(1), "--");
}

}  // namespace
}  // namespace velk
