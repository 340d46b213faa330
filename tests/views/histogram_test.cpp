// SPDX-License-Identifier: MIT
#include "views/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "base/date_time.h"
#include "views/room_fill.h"

namespace velk {
namespace {

// Sums the counts of every bar, the extra last one included, so a test can check that each added
// value landed in exactly one bar.
int Total(const THistogram& h) {
  int n = 0;
  for (const THistBin& b : h.Bins()) n += b.Count;
  return n;
}

TEST(Histogram, ThirtyBinsOfAThirtiethOfTheSpanAndALastBarAtTheSmallestValue) {
  THistogram h;
  // Each value counts in the bar whose position is nearest: 26.8 lies 0.2 from 27 and stays in bar
  // 0, while 26.7 lies 0.2 from 26.5 and goes to bar 1.
  for (float v : {12.0f, 27.0f, 26.8f, 26.7f, 20.0f, 12.1f, 12.3f, 12.2f}) h.Add(v);
  h.ComputeBins();
  const auto& bins = h.Bins();
  ASSERT_EQ(bins.size(), 31u);
  // w = (12 - 27) / 30 = -0.5: bin j stands at 27 - j × 0.5, bin 29 at 12.5.
  EXPECT_FLOAT_EQ(bins[0].Position, 27.0f);
  EXPECT_FLOAT_EQ(bins[1].Position, 26.5f);
  EXPECT_FLOAT_EQ(bins[29].Position, 12.5f);
  EXPECT_FLOAT_EQ(bins[30].Position, 12.0f);
  EXPECT_EQ(bins[0].Count, 2) << "27.0 and 26.8";
  EXPECT_EQ(bins[1].Count, 1) << "26.7";
  EXPECT_EQ(bins[14].Count, 1) << "20.0, at 27 - 14 × 0.5";
  EXPECT_EQ(bins[29].Count, 1) << "12.3, nearer 12.5 than 12.0";
  EXPECT_EQ(bins[30].Count, 3) << "12.0, 12.1 and 12.2 are nearest the smallest value";
  EXPECT_EQ(Total(h), 8);
}

// A zero span puts every bar at the same position: 0 with no value, otherwise the value itself,
// with all counts in bar 0.
TEST(Histogram, NoValueGivesEmptyBarsAndOneValueOneBarThere) {
  const struct {
    std::vector<float> values;
    float position;
    int count;
  } cases[] = {{{}, 0, 0},
               {{21.5f}, 21.5f, 1},
               {std::vector<float>(282, 10.0f), 10.0f, 282},
               {{0.0f, 0.0f, 0.0f}, 0.0f, 3}};
  for (const auto& c : cases) {
    THistogram h;
    for (float v : c.values) h.Add(v);
    h.ComputeBins();
    for (const THistBin& b : h.Bins()) EXPECT_EQ(b.Position, c.position) << c.values.size();
    EXPECT_EQ(h.Bins()[0].Count, c.count);
    EXPECT_EQ(Total(h), c.count);
  }
}

TEST(Histogram, ExtremeValuesKeepEveryValueInAFiniteBin) {
  THistogram h;
  // The distance from -3.4e38 to 3.4e38 exceeds the float range, yet the extremes must land in the
  // first and last bars and no position may become infinite.
  for (float v : {3.4e38f, -3.4e38f, 0.0f, 1.0f}) h.Add(v);
  h.ComputeBins();
  EXPECT_EQ(Total(h), 4);
  EXPECT_EQ(h.Bins()[0].Count, 1);
  // Index kHistBins is the extra last bar that stands at the smallest value.
  EXPECT_EQ(h.Bins()[kHistBins].Count, 1);
  for (const THistBin& b : h.Bins()) EXPECT_TRUE(std::isfinite(b.Position));
}

TEST(Histogram, ClearEmptiesStoreAndBins) {
  THistogram h;
  h.Add(1);
  h.Add(2);
  h.ComputeBins();
  // Clear alone must zero both the stored values and the computed bars, with no new ComputeBins
  // call.
  h.Clear();
  EXPECT_EQ(h.Size(), 0);
  EXPECT_EQ(h.Bins()[0].Count, 0);
  EXPECT_EQ(h.Bins()[0].Position, 0);
}

// 120 days of 5-minute records with both ends counted give 120 × 288 + 1 = 34,561 records, one
// more than the store keeps, so the oldest one falls out.
TEST(Histogram, CollectionDropsTheOldestValueBeyondTheStore) {
  // 120 days with a record at both ends: 34,561 records, newest collected first.
  auto store = NewRoomDat();
  const double end = EncodeDate(2021, 3, 1);
  test::FillRing(*store, end, kHistSlots + 20, [](double t, int item) {
    // The minute count makes each record's value distinct, so every stored position can be traced
    // to its record.
    const float v = static_cast<float>(std::llround(t * 1440) % 100000);
    // Only air temperature is marked valid, which is why the later humidity collection finds
    // nothing.
    return TItemStat{static_cast<uint8_t>(item == kAirTemperature), v, v + 1, v - 1};
  });
  THistogram h;
  CollectHistogram(*store, kAirTemperature, THistKind::Min, end - 120, end, h);
  ASSERT_EQ(h.Size(), kHistSlots);
  EXPECT_EQ(h.Value(0), store->Rec[1].Item[kAirTemperature].Min) << "position 1 holds the end";
  EXPECT_EQ(h.Value(kHistSlots - 1), store->Rec[kHistSlots].Item[kAirTemperature].Min)
      << "the record at the window start, position 34,561, is dropped";
  // Add reports false once the store is full.
  EXPECT_FALSE(h.Add(0));

  CollectHistogram(*store, kHumidity, THistKind::Avg, end - 120, end, h);
  EXPECT_EQ(h.Size(), 0) << "no valid cell";
}

}  // namespace
}  // namespace velk
