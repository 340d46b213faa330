// SPDX-License-Identifier: MIT
#include "analysis/future_calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "settings/settings_files.h"

namespace velk {
namespace {

constexpr int kSlot = 1;
constexpr int kAir = kAirTemperature;

TDateTime Apr(int day) {
  return EncodeDate(2020, 4, day);
}

// Room 1 with air-temperature daily averages of 20.0 from 1 April to 15 April (index 0).
class FutureCalc : public ::testing::Test {
 protected:
  FutureCalc() {
    SetDefaultRoomEst(kSlot, stores.RoomEst[kSlot]);
    TRoomDat& d = stores.Dat(kSlot);
    for (int i = 0; i < 15; ++i) SetDay(i, Apr(15 - i), 20.0f);
    d.FirstTime = Apr(1) + 5 * kMinute;
    d.LastTime = Apr(15) + 10.0 / 24;
  }
  // Daily position i, dated `date`, with the air temperature `avg` (nullopt: no valid value).
  void SetDay(int i, TDateTime date, std::optional<float> avg) {
    TRecDat& r = stores.Dat(kSlot).Day[i];
    r.Time = date;
    r.Item[kAir] = {static_cast<uint8_t>(avg ? 1 : 0), avg.value_or(0.0f), 0, 0};
  }
  void SetValue(TDateTime date, std::optional<float> avg) {
    SetDay(15 - static_cast<int>(date - Apr(0)), date, avg);
  }
  TFutureResult Compute(const TFutureEst& est, int slot = kSlot) {
    TFutureResult r;
    ComputeFuture(est, slot, stores, r);
    return r;
  }
  static TFutureEst Est(TDateTime b, TDateTime m, uint16_t later = 0, double over = 0) {
    TFutureEst e;
    e.BDay = b;
    e.MDay = m;
    e.LaterDays = later;
    e.OverVal = over;
    return e;
  }

  TStores stores;
};

TEST_F(FutureCalc, PassTotalLaterAndReachOverTheDailyRecords) {
  struct Case {
    uint16_t later;
    double over;
    double laterValue;
    TDateTime reach;
  } cases[] = {
      {10, 250, 200, Apr(13)},  // day 10 is the end day: summed from the data
      {11, 300, 220, Apr(15)},  // beyond the end day but within the data: from the data
      {20, 500, 400, Apr(25)},  // t = (500 - 300) / 20 = 10 days after 15 April
      // N = 0 asks nothing; 301 lies above the newest total: 300 on the 15th, 320 on the 16th,
      // the first day that shows it.
      {0, 301, 0, Apr(16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later);
    const TFutureResult r = Compute(Est(Apr(1) + 8.0 / 24, Apr(10) + 0.5, c.later, c.over));
    EXPECT_DOUBLE_EQ(r.PassValue, 200.0);
    EXPECT_DOUBLE_EQ(r.TotalValue, 300.0);
    EXPECT_DOUBLE_EQ(r.LaterValue, c.laterValue);
    EXPECT_EQ(r.ReachDay, c.reach);
    EXPECT_EQ(r.BaseDay, Apr(1));
    EXPECT_EQ(r.EndDay, Apr(10));
    EXPECT_EQ(r.DataDays, 15);
    for (int i = 0; i < 15; ++i) EXPECT_FLOAT_EQ(r.Series[i], 20.0f * (i + 1));
  }
}

TEST_F(FutureCalc, ADayWithoutDataCountsInTheAverageButAddsNothing) {
  SetValue(Apr(5), std::nullopt);
  const TFutureResult r = Compute(Est(Apr(1), Apr(10), 20, 0));
  EXPECT_DOUBLE_EQ(r.PassValue, 180.0);
  EXPECT_DOUBLE_EQ(r.TotalValue, 280.0);
  EXPECT_FLOAT_EQ(r.Series[4], r.Series[3]);
  // Five days beyond the newest day at 280 / 15 a day (15 days counted, 14 with data).
  EXPECT_DOUBLE_EQ(r.LaterValue, 280.0 + 5 * 280.0 / 15);
  // Day N on a day without a value, or without a record at all, inside the data: the total
  // through it, as the chart draws it.
  stores.Dat(kSlot).Day[15 - 6] = TRecDat{};
  for (const auto& [later, total] : {std::pair{5, 80.0}, std::pair{6, 80.0}, std::pair{7, 100.0}}) {
    const TFutureResult day = Compute(Est(Apr(1), Apr(10), static_cast<uint16_t>(later), 0));
    EXPECT_TRUE(day.HasLater) << later;
    EXPECT_DOUBLE_EQ(day.LaterValue, total) << later;
    EXPECT_FLOAT_EQ(day.Series[later - 1], static_cast<float>(total)) << later;
  }
}

TEST_F(FutureCalc, AnEndDayWithoutAValidValueGivesNoPassValueButTheOtherAnswers) {
  SetValue(Apr(10), std::nullopt);
  const TFutureResult r = Compute(Est(Apr(1), Apr(10), 20, 500));
  EXPECT_EQ(r.PassValue, 0.0);
  EXPECT_FALSE(r.HasPass);
  EXPECT_DOUBLE_EQ(r.TotalValue, 280.0);
  // Neither the data nor the projection beyond the newest day needs the end day's value.
  EXPECT_DOUBLE_EQ(r.LaterValue, 280.0 + 5 * 280.0 / 15);
  EXPECT_EQ(r.ReachDay, Apr(27));  // 485.3 on the 26th, 504.0 on the 27th
  const TFutureResult within = Compute(Est(Apr(1), Apr(10), 9, 250));
  EXPECT_DOUBLE_EQ(within.LaterValue, 180.0);
  EXPECT_EQ(within.ReachDay, Apr(14));  // 20 × 13 − 20 = 260 on the 14th
}

TEST_F(FutureCalc, UnanswerableReferenceDaysGiveNothing) {
  stores.Dat(kSlot).Day[12].Time = 0.0;  // no daily record on 3 April
  struct Case {
    const char* name;
    TFutureEst est;
    int slot;
    bool baseDayKept;
  } cases[] = {
      {"begin before the first data", Est(Apr(0), Apr(10), 20, 500), kSlot, true},
      {"begin on the latest day after midnight", Est(Apr(15) + 0.1, Apr(15), 20, 500), kSlot, true},
      {"begin after the newest data", Est(Apr(20), Apr(25), 20, 500), kSlot, true},
      {"begin without a daily record", Est(Apr(3), Apr(10), 20, 500), kSlot, true},
      {"begin day 0", Est(0, Apr(10), 20, 500), kSlot, false},
      {"end day 0", Est(Apr(1), 0, 20, 500), kSlot, false},
      {"slot 6", Est(Apr(1), Apr(10), 20, 500), 6, false},
      {"slot -1", Est(Apr(1), Apr(10), 20, 500), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFutureResult r = Compute(c.est, c.slot);
    EXPECT_EQ(r.PassValue, 0.0);
    EXPECT_EQ(r.TotalValue, 0.0);
    EXPECT_EQ(r.LaterValue, 0.0);
    EXPECT_EQ(r.ReachDay, 0.0);
    EXPECT_EQ(r.SeriesDays, 0);
    EXPECT_EQ(r.BaseDay, c.baseDayKept ? DateOf(c.est.BDay) : 0.0);
  }
  for (int target : {-1, 10}) {
    TFutureEst e = Est(Apr(1), Apr(10), 20, 500);
    e.Target = target;
    EXPECT_EQ(Compute(e).TotalValue, 0.0);
  }
}

TEST_F(FutureCalc, EndDaysOutsideTheDataChangeNoOtherAnswer) {
  // Before the begin day, or after the newest data: no "どのぐらい？", the rest as ever.
  for (TDateTime end : {Apr(1) - 1, Apr(20)}) {
    const TFutureResult r = Compute(Est(Apr(2), end, 20, 500));
    EXPECT_EQ(r.PassValue, 0.0);
    EXPECT_DOUBLE_EQ(r.TotalValue, 280.0);
    EXPECT_DOUBLE_EQ(r.LaterValue, 400.0);  // day 20 is 21 April: 280 + 6 × 20
    EXPECT_EQ(r.ReachDay, Apr(26));         // 280 + 11 × 20
  }
}

// Data up to the newest daily record answer for its days; only beyond it does the projection,
// from the newest total, answer. Neither answer depends on an end reference day before it.
TEST_F(FutureCalc, DaysWithDataAreAnsweredFromTheDataOnlyLaterOnesProjected) {
  struct Case {
    const char* name;
    TDateTime first;                          // date of the oldest daily record
    std::vector<std::pair<int, float>> runs;  // days, daily average, oldest first
    TDateTime begin, end;
    uint16_t later;
    double laterValue;
    double over;
    TDateTime reach;
  } cases[] = {
      // 30, 30, then 10 a day through 15 April: 170 on the 13th, 140 on the 10th, 190 on the
      // 15th at 190 / 15 a day.
      {"170 on 13 April", Apr(1), {{2, 30}, {13, 10}}, Apr(1), Apr(2), 10, 140, 170, Apr(13)},
      {"191 after the newest day",
       Apr(1),
       {{2, 30}, {13, 10}},
       Apr(1),
       Apr(2),
       16,
       190 + 190.0 / 15,
       191,
       Apr(16)},
      // A season with a memo day as the end: 4027.4 on 13 December, 4030 lies beyond it.
      {"a season",
       EncodeDate(2026, 6, 17),
       {{51, 30}, {129, 19.36f}},
       EncodeDate(2026, 6, 17),
       EncodeDate(2026, 8, 6),
       180,
       1530 + 129 * 19.36,
       4030,
       EncodeDate(2026, 12, 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRoomDat& d = stores.Dat(kSlot);
    for (TRecDat& rec : d.Day) rec = TRecDat{};
    int days = 0;
    for (const auto& run : c.runs) days += run.first;
    int i = days - 1;
    for (const auto& [count, avg] : c.runs) {
      for (int k = 0; k < count; ++k, --i) SetDay(i, c.first + (days - 1 - i), avg);
    }
    d.FirstTime = c.first;
    d.LastTime = c.first + days - 1 + 0.5;
    const TFutureResult r = Compute(Est(c.begin, c.end, c.later, c.over));
    EXPECT_NEAR(r.LaterValue, c.laterValue, 0.01);
    EXPECT_EQ(r.ReachDay, c.reach);
  }
}

TEST_F(FutureCalc, NoIncreaseOrAnUnreachableValueGivesNoReachDay) {
  // One valid value of 0 on the begin day and nothing after it: the average increase is 0.
  SetValue(Apr(1), 0.0f);
  for (int d = 2; d <= 15; ++d) SetValue(Apr(d), std::nullopt);
  const TFutureResult flat = Compute(Est(Apr(1), Apr(1), 0, 25));
  EXPECT_EQ(flat.TotalValue, 0.0);
  EXPECT_EQ(flat.ReachDay, 0.0);

  for (int d = 1; d <= 15; ++d) SetValue(Apr(d), 20.0f);
  const TFutureResult far = Compute(Est(Apr(1), Apr(10), 65535, 1e300));
  EXPECT_EQ(far.ReachDay, 0.0);
  EXPECT_DOUBLE_EQ(far.LaterValue, 300.0 + (65534 - 14) * 20.0);
  EXPECT_EQ(far.SeriesDays, 365);
}

TEST_F(FutureCalc, ReachDayInsideTheSeriesComparesValuesRoundedHalfToEven) {
  for (int d = 1; d <= 15; ++d) SetValue(Apr(d), 0.5f);
  stores.RoomEst[kSlot].Data[kAir].Dec = 0;
  // 0.5 rounds to 0 and 1.0 is the first to reach 1; halves away from zero would take day 1.
  EXPECT_EQ(Compute(Est(Apr(1), Apr(15), 0, 1)).ReachDay, Apr(2));
  // 1.5 rounds to 2 and reaches 2 a day before the exact value does.
  EXPECT_EQ(Compute(Est(Apr(1), Apr(15), 0, 2)).ReachDay, Apr(3));
}

TEST_F(FutureCalc, AReachDayBeyondTheDataIsTheFirstDayThatShowsTheValue) {
  SetValue(Apr(5), std::nullopt);  // 280 over 15 days: 18.67 a day, from 280 on 15 April
  struct Case {
    double over;
    TDateTime reach;
  } cases[] = {
      {290, Apr(16)},                       // 298.67 on the 16th
      {298.65, Apr(16)}, {298.7, Apr(16)},  // 298.666… is shown as 298.7: reached
      {298.75, Apr(17)}, {1e300, 0},        // past the last date
      {280.05, Apr(16)},                    // above the newest total: never on the newest day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.over);
    const TFutureResult r = Compute(Est(Apr(1), Apr(10), 0, c.over));
    EXPECT_EQ(r.ReachDay, c.reach);
  }
  for (int d = 1; d <= 15; ++d) SetValue(Apr(d), 20.0f);
  // A whole number of days: the day of the exact value, not the one after.
  EXPECT_EQ(Compute(Est(Apr(1), Apr(10), 0, 500)).ReachDay, Apr(25));
  EXPECT_EQ(Compute(Est(Apr(1), Apr(10), 0, 500.01)).ReachDay, Apr(26));
}

TEST_F(FutureCalc, TheProjectionRunsFromTheNewestDayToTheLaterOfDayNAndTheReachDay) {
  SetValue(Apr(12), 50.0f);  // 330 over 15 days: 22 a day
  struct Case {
    const char* name;
    TDateTime end;
    uint16_t later;
    double over;
    TDateTime projectionEnd;
  } cases[] = {
      {"day N", Apr(15), 20, 0, Apr(20)},
      {"the reach day", Apr(15), 20, 1100, Apr(15) + 35},  // 330 + 35 × 22
      {"day N from an earlier end day", Apr(10), 20, 0, Apr(20)},
      {"answers from the data from an earlier end day", Apr(10), 13, 250, 0},
      {"nothing asked", Apr(15), 0, 0, 0},
      {"answers from the data alone", Apr(15), 5, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFutureResult r = Compute(Est(Apr(1), c.end, c.later, c.over));
    EXPECT_EQ(r.ProjectionEnd, c.projectionEnd);
    if (c.projectionEnd == 0) continue;
    EXPECT_DOUBLE_EQ(r.Slope, r.TotalValue / r.DataDays);
    // The line meets both answers.
    const TDateTime newest = Apr(15);
    if (c.over > r.TotalValue) {
      EXPECT_GE(r.TotalValue + (r.ReachDay - newest) * r.Slope, c.over);
      EXPECT_LT(r.TotalValue + (r.ReachDay - 1 - newest) * r.Slope, c.over);
    }
    const TDateTime dayN = r.BaseDay + c.later - 1;
    if (dayN > newest) {
      EXPECT_DOUBLE_EQ(r.TotalValue + (dayN - newest) * r.Slope, r.LaterValue);
    }
  }
}

TEST_F(FutureCalc, TheProjectedSeriesGoesOnFromTheNewestDayUpTo365Days) {
  const TFutureResult r = Compute(Est(Apr(1), Apr(15), 20, 0));
  EXPECT_EQ(r.SeriesDays, 20);            // through day 20
  EXPECT_FLOAT_EQ(r.Series[15], 320.0f);  // one day's increase after the total of the 15th
  EXPECT_FLOAT_EQ(r.Series[19], 400.0f);
  EXPECT_DOUBLE_EQ(r.LaterValue, 400.0);

  const TFutureResult longer = Compute(Est(Apr(1), Apr(15), 0, 1000));  // t = 35 days
  EXPECT_EQ(longer.ReachDay, Apr(15) + 35);
  EXPECT_EQ(longer.SeriesDays, 50);
  EXPECT_FLOAT_EQ(longer.Series[49], 1000.0f);

  const TFutureResult capped = Compute(Est(Apr(1), Apr(15), 400, 0));
  EXPECT_EQ(capped.SeriesDays, 365);
  EXPECT_FLOAT_EQ(capped.Series[364], 300.0f + 350 * 20.0f);
  EXPECT_EQ(capped.Series[365], 0.0f);
}

TEST_F(FutureCalc, ABaseValueCountsOnlyTheExcessOfEachDay) {
  SetValue(Apr(3), 15.0f);  // below the base: adds 0
  TFutureEst e = Est(Apr(1), Apr(10), 20, 20);
  e.Base = 18.0;
  const TFutureResult r = Compute(e);
  EXPECT_DOUBLE_EQ(r.PassValue, 18.0);   // nine days of 2, one of 0
  EXPECT_DOUBLE_EQ(r.TotalValue, 28.0);  // fifteen days
  EXPECT_FLOAT_EQ(r.Series[2], r.Series[1]);
  EXPECT_DOUBLE_EQ(r.LaterValue, 28.0 + 5 * 28.0 / 15);
  EXPECT_EQ(r.ReachDay, Apr(11));  // 20 after eleven days
  EXPECT_DOUBLE_EQ(SumDailyBetween(kAir, Apr(2), Apr(4), kSlot, stores, 18.0), 4.0);
}

TEST_F(FutureCalc, SumDailyBetweenCountsBothDaysOrAnswersMinusOne) {
  SetValue(Apr(7), std::nullopt);
  struct Case {
    const char* name;
    TDateTime first, last;
    int slot;
    double sum;
  } cases[] = {
      {"one day", Apr(4), Apr(4), kSlot, 20},
      {"begin through newest", Apr(1), Apr(15), kSlot, 280},
      {"over a day without data", Apr(6), Apr(8), kSlot, 40},
      {"last day without data", Apr(6), Apr(7), kSlot, -1},
      {"wrong order", Apr(8), Apr(6), kSlot, -1},
      {"before the first data", Apr(0), Apr(6), kSlot, -1},
      {"after the newest data", Apr(6), Apr(16), kSlot, -1},
      {"slot outside", Apr(1), Apr(2), 6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(SumDailyBetween(kAir, c.first, c.last, c.slot, stores), c.sum);
  }
}

TEST_F(FutureCalc, NormalizeRefDaysAppliesTheDayKinds) {
  stores.RoomEst[kSlot].BeginDate = Apr(2) + 0.4;
  struct Case {
    int32_t bEvent, mEvent;
    int slot;
    int32_t bEventOut, mEventOut;
    TDateTime bDayOut, mDayOut;
  } cases[] = {
      {kDayLatest, kDayCultivationBegin, kSlot, kDayAny, kDayAny, Apr(5) + 0.25, Apr(9) + 0.5},
      {kDayCultivationEnd, kDayLatest, kSlot, kDayAny, kDayLatest, Apr(5) + 0.25, Apr(15)},
      {kDayCultivationBegin, kDayCultivationEnd, kSlot, kDayCultivationBegin, kDayCultivationEnd,
       Apr(2), Apr(15)},
      {24, 61, kSlot, 24, 61, Apr(5) + 0.25, Apr(9) + 0.5},
      {kDayCultivationBegin, kDayLatest, 6, kDayCultivationBegin, kDayLatest, Apr(5) + 0.25,
       Apr(9) + 0.5},
      // A room without data nor a begin date: today, not day 0 (1899/12/30).
      {kDayCultivationBegin, kDayLatest, 2, kDayCultivationBegin, kDayLatest, Apr(20), Apr(20)},
  };
  for (const Case& c : cases) {
    TFutureEst e = Est(Apr(5) + 0.25, Apr(9) + 0.5);
    e.BEvent = c.bEvent;
    e.MEvent = c.mEvent;
    NormalizeRefDays(e, c.slot, stores, Apr(20) + 0.3);
    EXPECT_EQ(e.BEvent, c.bEventOut);
    EXPECT_EQ(e.MEvent, c.mEventOut);
    EXPECT_EQ(e.BDay, c.bDayOut);
    EXPECT_EQ(e.MDay, c.mDayOut);
  }
}

}  // namespace
}  // namespace velk
