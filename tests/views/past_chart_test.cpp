// SPDX-License-Identifier: MIT
#include "views/past_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/date_time.h"
#include "views/room_fill.h"

namespace velk {
namespace {

using test::FillRing;

// Whole-day offsets from this midnight fall exactly on date boundaries.
const double kDay = EncodeDate(2020, 11, 13);  // a midnight

// Clears every kind, then sets the listed kinds and a single item; the other items keep their
// defaults.
TPastChecks OneItem(int item, std::initializer_list<int> kinds) {
  TPastChecks c;
  c.Kind.fill(false);
  for (int k : kinds) c.Kind[k] = true;
  c.Item[item] = true;
  return c;
}

struct TWindowCase {
  int Span;
  // A positive value means the newest data lies after the window end; a negative value means it
  // lies before.
  double Behind;  // LastTime - window end, in days
  int Count;
  const char* Format;
  int32_t Offset;
};

// Span 1 with data 2.5 periods before the end cuts to -2 and counts 288 records; 0.75 day is 216
// periods at 2016 records for 7 days; daily -2.5 goes to -2 and -3.5 to -4 (halves go to even),
// and 1.5 goes to 2.
TEST(PastWindow, CountStartFormatAndOffsetRounding) {
  // 5-minute offsets are cut towards zero; daily offsets go to the nearest, halves to even.
  const TWindowCase cases[] = {
      {1, -2.5 / 288, 288, "mm/dd hh:nn", -2},
      {7, 0.75, 2016, "mm/dd hh:nn", 216},
      {30, -2.5, 30, "mm/dd", -2},
      {30, -3.5, 30, "mm/dd", -4},
      {120, -0.4, 120, "mm/dd", 0},
      {120, 1.5, 120, "mm/dd", 2},
  };
  auto store = NewRoomDat();
  for (const TWindowCase& c : cases) {
    // The window ends at kDay + 10, with the newest data shifted by Behind.
    store->LastTime = kDay + 10 + c.Behind;
    const TPastWindow w = SetUpPastWindow(*store, c.Span, kDay + 10);
    EXPECT_EQ(w.Count, c.Count) << c.Span;
    EXPECT_DOUBLE_EQ(w.Start, kDay + 10 - c.Span);
    EXPECT_STREQ(w.LabelFormat, c.Format);
    EXPECT_EQ(w.RecordOffset, c.Offset) << c.Span << " " << c.Behind;
  }
}

// Daily labels gain the year when the window's ticks cross a new year: 120 days ending 2021/02/10
// start in October 2020, while 30 days ending 2021/02/10 start on 2021/01/11 and stay within one
// year.
TEST(PastWindow, DailyLabelsShowTheYearAcrossANewYear) {
  const struct {
    int Span;
    double End;
    const char* Format;
  } cases[] = {
      {120, EncodeDate(2021, 2, 10), "yyyy/mm/dd"}, {120, EncodeDate(2020, 12, 31), "mm/dd"},
      {120, EncodeDate(2021, 1, 1), "yyyy/mm/dd"},  // the last tick is 2021/01/01
      {30, EncodeDate(2021, 1, 10), "yyyy/mm/dd"},  {30, EncodeDate(2021, 2, 10), "mm/dd"},
      {7, EncodeDate(2021, 1, 3), "mm/dd hh:nn"},
  };
  auto store = NewRoomDat();
  for (const auto& c : cases) {
    // The newest data is half a day before each window end.
    store->LastTime = c.End - 0.5;
    EXPECT_STREQ(SetUpPastWindow(*store, c.Span, c.End).LabelFormat, c.Format) << c.End;
  }
}

// Found data is padded by 4% of its span on each side, so 10..20 becomes 9.6..20.4; flat values
// are widened instead, by 1 around -5 and by 40 around 1000.
TEST(PastChart, ValueAxisRangeIsPaddedOnlyAroundData) {
  const struct {
    bool Found;
    double Lower, Upper;
    double WantLower, WantUpper;
  } cases[] = {
      {true, 10, 20, 9.6, 20.4},
      {true, -5, -5, -6, -4},  // flat: widened around the value
      {true, 1000, 1000, 960, 1040},
      {false, 0, 0, 0, 10},  // no data: a fixed range whatever the axis held
      {false, -1.0e12, 1.0e12, 0, 10},
      {true, -3.4e38, 3.4e38, -3.4e38 - 6.8e38 * 0.04, 3.4e38 + 6.8e38 * 0.04},
  };
  for (const auto& c : cases) {
    const TValueRange r = PaddedValueRange(c.Found, c.Lower, c.Upper);
    EXPECT_DOUBLE_EQ(r.Lower, c.WantLower) << c.Found << " " << c.Lower << " " << c.Upper;
    EXPECT_DOUBLE_EQ(r.Upper, c.WantUpper) << c.Found << " " << c.Lower << " " << c.Upper;
  }
  // Applied again and again to an axis without data, the range stays where it is.
  TValueRange r{-1, 6};
  for (int i = 0; i < 1000; ++i) r = PaddedValueRange(false, r.Lower, r.Upper);
  EXPECT_EQ(r.Lower, 0);
  EXPECT_EQ(r.Upper, 10);
}

TEST(PastChart, LegendNamesWhatIsDrawn) {
  auto store = NewRoomDat();
  // 40 days of 5-minute records ending at noon of kDay + 40.
  FillRing(*store, kDay + 40 + 0.5, 40 * 288);
  TRoomEst room;
  room.Data[kAirTemperature].Name = "気温";
  room.Data[kHumidity].Name = "湿度";
  // Lists each legend entry as its series index and name, so both the drawn series and their order
  // are checked.
  auto names = [&](const TPastChecks& checks, int span) {
    TPastChart chart;
    BuildPastChart(*store, checks, span, kDay + 41, chart);
    std::string text;
    for (const TLegendEntry& e : PastLegendEntries(chart, checks, room)) {
      text += std::to_string(e.Series) + ":" + e.Name + " ";
    }
    return text;
  };
  EXPECT_EQ(names(TPastChecks{}, 1), "") << "no item: nothing drawn, no legend";
  EXPECT_EQ(names(OneItem(kAirTemperature, {kKindAvg, kKindMax}), 1), "0:平均値 1:最高値 ");
  // Legend numbers follow the series slots rather than the entry order: average 0, 3-day 3, 15-day
  // 5 and candles 11.
  EXPECT_EQ(names(OneItem(kAirTemperature, {kKindAvg, kKind3Avg, kKind15Avg, kKindCandle}), 30),
            "0:平均値 3:3日移動平均 5:15日移動平均 11:ローソク ");
  TPastChecks two = OneItem(kAirTemperature, {kKindMin});
  two.Item[kHumidity] = true;
  // With two items the legend names the items, on series 6 and 7, instead of the kinds.
  EXPECT_EQ(names(two, 7), "6:気温 7:湿度 ");
  two.Kind[kKindMin] = false;
  EXPECT_EQ(names(two, 7), "") << "several items without a kind draw nothing";
}

TEST(PastChart, InvalidCellLeavesAGapInTheAverageNotADropToZero) {
  auto store = NewRoomDat();
  // Noon of kDay is record 144 of the 289 points of the day window.
  const double gap = kDay + 12.0 / 24;
  FillRing(*store, kDay + 1, 300, [gap](double t, int item) {
    TItemStat cell = test::DefaultCell(t, item);
    if (std::abs(t - gap) < kMinute) cell.Valid = 0;
    return cell;
  });
  TPastChart chart;
  BuildPastChart(*store, OneItem(kAirTemperature, {kKindAvg, kKindMax, kKindMin}), 1, kDay + 1,
                 chart);
  const TPastSeries& avg = chart.Series[kSerAvg];
  // The axis series carries the same times as the average, so gaps in values never shift the time
  // axis.
  ASSERT_EQ(avg.X.size(), 289u) << "every record of [D, D + 1], both ends included";
  EXPECT_TRUE(std::is_sorted(avg.X.begin(), avg.X.end()));
  EXPECT_EQ(chart.Series[kSerAxis].X, avg.X);
  const size_t at = 144;
  EXPECT_NEAR(avg.X[at], gap, 1e-9);
  // The average and the minimum keep the point with NaN, so their lines break at the gap.
  EXPECT_TRUE(std::isnan(avg.Y[at]));
  EXPECT_TRUE(std::isnan(chart.Series[kSerMin].Y[at]));
  // "最大" leaves the null point out, so its line joins the neighbours instead of breaking.
  const TPastSeries& max = chart.Series[kSerMax];
  ASSERT_EQ(max.X.size(), 288u);
  // With the gap left out, the maximum's entry 144 is the record 5 minutes later, and the series
  // has one point fewer.
  EXPECT_NEAR(max.X[at], gap + 5 * kMinute, 1e-9);
  EXPECT_FALSE(std::isnan(max.Y[at]));
  // The fallback mean is the mean of the window's valid averages.
  EXPECT_GT(chart.FallbackMean[kAirTemperature], 10);
  EXPECT_LT(chart.FallbackMean[kAirTemperature], 34);
  EXPECT_DOUBLE_EQ(avg.Y[at + 1], test::DefaultCell(avg.X[at + 1], kAirTemperature).Avg);
  EXPECT_DOUBLE_EQ(max.Y[at], test::DefaultCell(avg.X[at + 1], kAirTemperature).Max);
}

TEST(PastChart, NoItemCheckedDrawsOnlyTheTimeAxis) {
  auto store = NewRoomDat();
  // A fill reaching half a day past the window end checks the axis over both a 5-minute span and a
  // daily span.
  FillRing(*store, kDay + 2 + 0.5, 2000);
  for (int span : {1, 30}) {
    TPastChart chart;
    TPastChecks checks;
    BuildPastChart(*store, checks, span, kDay + 3, chart);
    EXPECT_FALSE(chart.Series[kSerAxis].X.empty()) << span;
    // Every series slot before the axis slot stays empty when no item is checked.
    for (int s = 0; s < kSerAxis; ++s) EXPECT_TRUE(chart.Series[s].X.empty()) << span << " " << s;
    EXPECT_TRUE(chart.Candles.empty());
  }
}

TEST(PastChart, EmptySlotAndWindowOfInvalidCellsDrawNothingButTheAxis) {
  auto store = NewRoomDat();
  TPastChart chart;
  // A fresh store has only records with time 0, and these give no axis point.
  BuildPastChart(*store, OneItem(kCO2, {kKindAvg}), 1, 0, chart);
  EXPECT_TRUE(chart.Series[kSerAxis].X.empty()) << "empty records (time 0) are no points";

  FillRing(*store, kDay + 0.5, 400, [](double, int) {
    // Invalid cells holding extreme values must stay out of the fallback mean, which becomes NaN
    // instead.
    return TItemStat{0, 3.4e38f, 3.4e38f, -3.4e38f};
  });
  BuildPastChart(*store, OneItem(kCO2, {kKindAvg, kKindMax}), 1, kDay + 1, chart);
  EXPECT_TRUE(std::isnan(chart.FallbackMean[kCO2]));
  EXPECT_TRUE(chart.Series[kSerMax].X.empty());
  // The average keeps one NaN point per axis point, while the maximum drops every invalid point.
  EXPECT_EQ(chart.Series[kSerAvg].X.size(), chart.Series[kSerAxis].X.size());
  for (double y : chart.Series[kSerAvg].Y) EXPECT_TRUE(std::isnan(y));
}

// 130 days of records ending at 14:00 of the newest day.
class PastChartDaily : public testing::Test {
 protected:
  // 130 × 288 records ending at 14:00 of kDay + 130; Newest is that day's midnight.
  void SetUp() override { FillRing(*store, kDay + 130 + 14.0 / 24, 130 * 288); }
  double Newest() const { return kDay + 130; }
  TRoomDatPtr store = NewRoomDat();
  TPastChart chart;
};

TEST_F(PastChartDaily, ThreeMonthsHold120Or121Days) {
  // A window ending at the next midnight holds 120 dates, the newest date among them.
  BuildPastChart(*store, OneItem(kHumidity, {kKindAvg}), 120, Newest() + 1, chart);
  ASSERT_EQ(chart.Series[kSerAvg].X.size(), 120u);
  EXPECT_DOUBLE_EQ(chart.Series[kSerAvg].X.back(), Newest()) << "the newest date is drawn";
  BuildPastChart(*store, OneItem(kHumidity, {kKindAvg}), 120, Newest(), chart);
  // Ending at Newest's own midnight puts both window ends on dates with data, hence 121.
  EXPECT_EQ(chart.Series[kSerAvg].X.size(), 121u) << "both window ends fall on dates with data";
}

TEST_F(PastChartDaily, MovingAveragesNearTheOldestDateAverageWhatExists) {
  TPastChecks checks = OneItem(kAirTemperature, {kKind3Avg, kKind7Avg, kKind15Avg});
  // The window ends where the daily records end: the oldest date has no earlier ones.
  const double oldest = kDay;
  // A 30-day window ending two days after the oldest date reaches past the data, so the first
  // averages have fewer days to use.
  BuildPastChart(*store, checks, 30, oldest + 2, chart);
  const TPastSeries& ma3 = chart.Series[kSer3Avg];
  ASSERT_GE(ma3.X.size(), 2u);
  ASSERT_DOUBLE_EQ(ma3.X[0], oldest);
  // The oldest date's day holds only 10:00..23:55 of the fill; its averages are its own mean.
  const int pos = 130;  // Day[130] is the oldest date
  ASSERT_DOUBLE_EQ(store->Day[pos].Time, oldest);
  EXPECT_NEAR(ma3.Y[0], store->Day[pos].Item[kAirTemperature].Avg, 1e-5);
  EXPECT_NEAR(chart.Series[kSer15Avg].Y[0], store->Day[pos].Item[kAirTemperature].Avg, 1e-5);
  const double two =
      (store->Day[pos].Item[kAirTemperature].Avg + store->Day[pos - 1].Item[kAirTemperature].Avg) /
      2.0;
  EXPECT_NEAR(ma3.Y[1], two, 1e-5);
  // The second date has just two days available, so the 3-day and 7-day averages both equal the
  // mean of those two.
  EXPECT_NEAR(chart.Series[kSer7Avg].Y[1], two, 1e-5);
}

TEST_F(PastChartDaily, MovingAverageOverTheDatesHoldingData) {
  BuildPastChart(*store, OneItem(kAirTemperature, {kKind7Avg}), 30, Newest() + 1, chart);
  const TPastSeries& ma = chart.Series[kSer7Avg];
  ASSERT_EQ(ma.X.size(), 30u);
  double sum = 0;
  // The 7-day average of a date covers that date and the six before it, so the day before the
  // newest, Day[1], uses Day[1..7].
  for (int p = 1; p <= 7; ++p) sum += store->Day[p].Item[kAirTemperature].Avg;
  EXPECT_NEAR(ma.Y[ma.Y.size() - 2], sum / 7, 1e-5) << "the day before the newest: Day[1..7]";
}

TEST_F(PastChartDaily, CandlesFromTheDaysEdgesColouredByThePreviousClose) {
  // Closes that fall, rise and stay: the day's last average follows the date.
  for (int p = 0; p < 5; ++p) {
    // Closes are p % 3, giving 0, 1, 2, 0, 1 for Day[0] to Day[4], with an open of 7 for each.
    store->Edge[p].End[kSoilMoisture] = static_cast<float>(p % 3);
    store->Edge[p].Start[kSoilMoisture] = 7;
  }
  // Day[2] is invalid, so it gets no candle, and the colour of Day[1] compares against Day[3], the
  // previous candle drawn.
  store->Day[2].Item[kSoilMoisture].Valid = 0;
  BuildPastChart(*store, OneItem(kSoilMoisture, {kKindCandle}), 30, Newest() + 1, chart);
  // 30 dates minus the one without a valid cell give 29 candles.
  ASSERT_EQ(chart.Candles.size(), 29u) << "no candle for the date without a valid cell";
  const TCandle& last = chart.Candles.back();
  EXPECT_DOUBLE_EQ(last.Time, Newest());
  EXPECT_EQ(last.Open, 7);
  EXPECT_EQ(last.Close, 0);
  EXPECT_EQ(last.High, store->Day[0].Item[kSoilMoisture].Max);
  EXPECT_EQ(last.Low, store->Day[0].Item[kSoilMoisture].Min);
  // Closes of Day[4], Day[3], Day[1], Day[0]: 1, 0, 1, 0.
  const size_t n = chart.Candles.size();
  EXPECT_FALSE(chart.Candles[n - 3].Up);
  EXPECT_TRUE(chart.Candles[n - 2].Up);
  EXPECT_FALSE(chart.Candles[n - 1].Up);
  // Only candles were asked for, so no average line is built.
  EXPECT_TRUE(chart.Series[kSerAvg].X.empty());
}

TEST_F(PastChartDaily, MultiItemModeOneKindOnFourSeries) {
  TPastChecks checks;
  // Index 1 of Kind is the maximum, which the MultiKind check below confirms.
  checks.Kind = {false, true, false, false, false, false, false};
  // Five items are checked, but only the first four get a line, in item order.
  for (int i : {kSolarRadiation, kCO2, kDewPoint, kSoilMoisture, kWindSpeed}) checks.Item[i] = true;
  BuildPastChart(*store, checks, 1, Newest() + 1, chart);
  ASSERT_TRUE(chart.Multi);
  EXPECT_EQ(chart.MultiKind, kKindMax);
  EXPECT_EQ(chart.MultiItems,
            (std::array<int, 4>{kSolarRadiation, kCO2, kDewPoint, kSoilMoisture}));
  for (int s = 0; s < kSerLine1; ++s) EXPECT_TRUE(chart.Series[s].X.empty());
  const TPastSeries& third = chart.Series[kSerLine1 + 2];
  // 00:00 to 14:00 of the newest day is 14 × 12 + 1 five-minute records, plus the live record.
  ASSERT_EQ(third.X.size(), 14u * 12 + 2) << "00:00 to 14:00 of the newest day and the live record";
  EXPECT_DOUBLE_EQ(third.Y[5], test::DefaultCell(third.X[5], kDewPoint).Max);

  // A moving average draws items only from the daily records.
  checks.Kind = {false, false, false, false, false, true, false};
  // Moving averages exist only in daily records, so the 7-day span, built from 5-minute records,
  // leaves the item lines empty while the axis still has points.
  BuildPastChart(*store, checks, 7, Newest() + 1, chart);
  for (int s = kSerLine1; s <= kSerLine4; ++s) EXPECT_TRUE(chart.Series[s].X.empty());
  EXPECT_FALSE(chart.Series[kSerAxis].X.empty());
  BuildPastChart(*store, checks, 30, Newest() + 1, chart);
  // A 30-day span is built from daily records, and each line gets one point per date.
  EXPECT_EQ(chart.Series[kSerLine4].X.size(), 30u);
}

TEST(PastChart, EventMarkersInsideTheWindowOldestFirst) {
  TRoomEventDat events;
  events.Event[0] = {kDay + 1.5, "開花日", {}};
  events.Event[1] = {kDay + 0.25, "定植日", {}};
  events.Event[2] = {kDay - 0.5, "前日", {}};
  events.Event[3] = {kDay + 1, "境界", {}};
  // The window [kDay, kDay + 1] holds its upper end, so 境界 at kDay + 1 is kept while events at
  // kDay + 1.5 and kDay - 0.5 are dropped.
  const auto markers = EventMarkersIn(events, kDay, kDay + 1);
  ASSERT_EQ(markers.size(), 2u);
  // The markers come out oldest first even though the events are stored newest first.
  EXPECT_EQ(markers[0].Text, "定植日");
  EXPECT_EQ(markers[1].Text, "境界");
}

}  // namespace
}  // namespace velk
