// SPDX-License-Identifier: MIT
#include "store/record_stats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/date_format.h"
#include "store/record_ring.h"

namespace velk {
namespace {

TDateTime At(int d, int h, int n) {
  return EncodeDateTime(2020, 11, d, h, n);
}

struct Cell {
  float avg, max, min;
};

// Puts records at positions 1 upward, newest first, with item 1 holding the given cell.
void Fill(TRoomDat& store, const std::vector<std::pair<TDateTime, Cell>>& records) {
  int p = 1;
  for (const auto& [time, cell] : records) {
    store.Rec[p].Time = time;
    store.Rec[p].Item[kAirTemperature] = {1, cell.avg, cell.max, cell.min};
    ++p;
  }
}

TEST(RecordStats, OneDailyRecordPerDateNewestFirst) {
  TRoomDatPtr store = NewRoomDat();
  // Newest first: 00:00 belongs to the 14th, 23:55 to the 13th.
  Fill(*store,
       {{At(14, 0, 5), {30, 31, 29}}, {At(14, 0, 0), {20, 21, 19}}, {At(13, 23, 55), {10, 11, 9}}});
  store->Day[2].Time = 123;  // beyond the dates built: kept
  BuildDailyRecords(*store);
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, store->Day[0].Time), "2020/11/14 00:00");
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, store->Day[1].Time), "2020/11/13 00:00");
  EXPECT_EQ(store->Day[0].Item[kAirTemperature].Avg, 25);
  EXPECT_EQ(store->Day[1].Item[kAirTemperature].Avg, 10);
  EXPECT_EQ(store->Day[0].Item[kSolarRadiation].Valid, 0);
  EXPECT_EQ(store->Day[2].Time, 123);
}

TEST(RecordStats, DailyValuesFromTheFiveMinuteCells) {
  struct Case {
    const char* name;
    std::vector<Cell> cells;  // oldest first
    float avg, max, min, start, end;
  };
  const Case cases[] = {
      {"mean, first and last", {{10, 11, 9}, {20, 21, 19}, {30, 31, 29}}, 20, 31, 9, 10, 30},
      {"zero extremes are absent", {{5, 0, 0}}, 5, 5, 5, 5, 5},
      {"a zero maximum alone", {{-1, 0, -2}}, -1, -1, -2, -1, -1},
      {"averages compete", {{4, 0, 0}, {6, 5, 0}}, 5, 6, 4, 4, 6},
      {"zero readings", {{0, 0, 0}, {0, 0, 0}}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TRoomDatPtr store = NewRoomDat();
    std::vector<std::pair<TDateTime, Cell>> records;
    for (size_t i = 0; i < c.cells.size(); ++i) {
      records.insert(records.begin(), {At(13, 10, static_cast<int>(5 * i)), c.cells[i]});
    }
    Fill(*store, records);
    BuildDailyRecords(*store);
    const TItemStat& day = store->Day[0].Item[kAirTemperature];
    EXPECT_EQ(day.Valid, 1) << c.name;
    EXPECT_FLOAT_EQ(day.Avg, c.avg) << c.name;
    EXPECT_EQ(day.Max, c.max) << c.name;
    EXPECT_EQ(day.Min, c.min) << c.name;
    EXPECT_EQ(store->Edge[0].Start[kAirTemperature], c.start) << c.name;
    EXPECT_EQ(store->Edge[0].End[kAirTemperature], c.end) << c.name;
  }
}

TEST(RecordStats, ARebuildClearsItemsWithoutDataOnTheNewDate) {
  TRoomDatPtr store = NewRoomDat();
  store->Day[0].Item[kHumidity] = {1, 50, 60, 40};
  store->Edge[0].Start[kHumidity] = 45;
  // Position 0 takes part like any record; a grid record alone still makes a date.
  store->Rec[0].Time = At(13, 10, 2);
  store->Rec[0].Item[kAirTemperature] = {1, 8, 8, 8};
  store->Rec[1].Time = At(12, 10, 0);
  BuildDailyRecords(*store);
  EXPECT_EQ(store->Day[0].Item[kHumidity].Valid, 0);
  EXPECT_EQ(store->Day[0].Item[kHumidity].Avg, 0);
  EXPECT_EQ(store->Edge[0].Start[kHumidity], 0);
  EXPECT_EQ(store->Day[0].Item[kAirTemperature].Avg, 8);
  EXPECT_EQ(FormatDateTime(kFmtDate, store->Day[1].Time), "2020/11/12");
  for (const TItemStat& cell : store->Day[1].Item) EXPECT_EQ(cell.Valid, 0);
}

TEST(RecordStats, AFullRingOfThreeHundredSixtySixDatesLeavesTheOldestOut) {
  TRoomDatPtr store = NewRoomDat();
  const TDateTime now = At(13, 10, 7);  // not midnight: the ring reaches into a 366th date
  const TDateTime e = EndOfCurrentPeriod(now);
  for (int k = 0; k < kRingSize; ++k) {
    store->Rec[k].Time = e - k * kPeriodDays;
    store->Rec[k].Item[kAirTemperature] = {1, 1, 1, 1};
  }
  const TDateTime oldestDate = DateOf(store->Rec[kRingLast].Time);
  ASSERT_EQ(DateOf(e) - oldestDate, 365);
  BuildDailyRecords(*store);
  EXPECT_EQ(store->Day[0].Time, DateOf(e));
  EXPECT_EQ(store->Day[kDayCount - 1].Time, oldestDate + 1);
  EXPECT_EQ(store->Day[kDayCount - 1].Item[kAirTemperature].Valid, 1);
}

// A ring of three days up to `last` (position 1) and the live record at position 0.
void FillDays(TRoomDat& store, TDateTime last, float base) {
  for (int k = 1; k <= 3 * 288; ++k) {
    TRecDat& rec = store.Rec[k];
    rec.Time = last - (k - 1) * kPeriodDays;
    const float v = base + static_cast<float>(k % 50);
    rec.Item[kAirTemperature] = {1, v, v + 1, v - 1};
    rec.Item[kHumidity] = {static_cast<uint8_t>(k % 3 != 0), 60 + v, 61 + v, 59 + v};
  }
  store.Rec[0] = store.Rec[1];
  store.Rec[0].Time = last + 2 * kMinute;
}

void ExpectSameDay(const TRoomDat& a, const TRoomDat& b, int d, const char* name) {
  EXPECT_EQ(a.Day[d].Time, b.Day[d].Time) << name << " " << d;
  for (int n = 0; n < kItemCount; ++n) {
    EXPECT_EQ(a.Day[d].Item[n].Valid, b.Day[d].Item[n].Valid) << name << " " << d << " " << n;
    EXPECT_EQ(a.Day[d].Item[n].Avg, b.Day[d].Item[n].Avg) << name << " " << d << " " << n;
    EXPECT_EQ(a.Day[d].Item[n].Max, b.Day[d].Item[n].Max) << name << " " << d << " " << n;
    EXPECT_EQ(a.Day[d].Item[n].Min, b.Day[d].Item[n].Min) << name << " " << d << " " << n;
    EXPECT_EQ(a.Edge[d].Start[n], b.Edge[d].Start[n]) << name << " " << d << " " << n;
    EXPECT_EQ(a.Edge[d].End[n], b.Edge[d].End[n]) << name << " " << d << " " << n;
  }
}

TEST(RecordStats, TheNewestDateRebuiltAloneAsAWholeRebuildWouldBuildIt) {
  const struct {
    const char* Name;
    TDateTime BuiltAt;  // the newest record when the daily records were last built
    TDateTime Now;      // the newest record now
  } cases[] = {
      {"built just after midnight", At(13, 0, 0), At(13, 17, 35)},
      {"built the day before", At(12, 22, 0), At(13, 9, 0)},
      {"a full newest date", At(12, 23, 55), At(13, 23, 55)},
      {"nothing new", At(13, 9, 0), At(13, 9, 0)},
  };
  for (const auto& c : cases) {
    TRoomDatPtr store = NewRoomDat();
    FillDays(*store, c.BuiltAt, 10);
    BuildDailyRecords(*store);
    FillDays(*store, c.Now, 20);
    TRoomDatPtr whole = NewRoomDat();
    std::memcpy(whole.get(), store.get(), sizeof(TRoomDat));
    BuildDailyRecords(*whole);
    const TRecDat olderDay = store->Day[DateOf(c.BuiltAt) == DateOf(c.Now) ? 1 : 0];
    ASSERT_TRUE(RebuildNewestDay(*store)) << c.Name;
    ExpectSameDay(*store, *whole, 0, c.Name);
    // The older dates are not rebuilt: they keep what they held, one position older after a
    // new date.
    EXPECT_EQ(store->Day[1].Time, olderDay.Time) << c.Name;
    EXPECT_EQ(store->Day[1].Item[kAirTemperature].Avg, olderDay.Item[kAirTemperature].Avg)
        << c.Name;
  }
}

TEST(RecordStats, NoNewestDateToRebuild) {
  TRoomDatPtr store = NewRoomDat();
  EXPECT_FALSE(RebuildNewestDay(*store)) << "an empty ring";
  // Daily records newer than the ring (a clock set back) are left alone.
  FillDays(*store, At(13, 9, 0), 10);
  store->Day[0].Time = EncodeDate(2020, 11, 20);
  store->Day[0].Item[kAirTemperature] = {1, 5, 5, 5};
  EXPECT_FALSE(RebuildNewestDay(*store));
  EXPECT_EQ(store->Day[0].Item[kAirTemperature].Avg, 5);
  // After a start-up just before midnight the running period's empty record is timed at the next
  // midnight: it names no new date, the date of the newest values is rebuilt.
  TRoomDatPtr late = NewRoomDat();
  FillDays(*late, At(13, 23, 55), 10);
  BuildDailyRecords(*late);
  late->Day[0].Item[kAirTemperature].Avg = -1;
  late->Rec[0] = TRecDat{};
  late->Rec[0].Time = At(14, 0, 0);
  ASSERT_TRUE(RebuildNewestDay(*late));
  EXPECT_EQ(late->Day[0].Time, EncodeDate(2020, 11, 13));
  EXPECT_GT(late->Day[0].Item[kAirTemperature].Avg, 10);
  EXPECT_EQ(late->Day[1].Time, EncodeDate(2020, 11, 12));
  // Only the newest positions are looked at: a ring whose records start a day back is no date
  // of today.
  TRoomDatPtr old = NewRoomDat();
  old->Rec[400].Time = At(12, 9, 0);
  old->Rec[400].Item[kAirTemperature] = {1, 7, 7, 7};
  EXPECT_FALSE(RebuildNewestDay(*old));
  EXPECT_EQ(old->Day[0].Time, 0);
}

TEST(RecordStats, PeriodScanCountsRecordsWithData) {
  TRoomDatPtr store = NewRoomDat();
  TRoomInfo info{};
  store->FirstTime = 7;
  store->LastTime = 8;
  EXPECT_FALSE(ScanDataPeriod(*store, info));
  EXPECT_EQ(store->FirstTime, 7);

  store->Rec[5].Time = At(13, 10, 0);
  store->Rec[5].Item[kCO2].Valid = 1;
  store->Rec[6].Time = At(13, 9, 55);  // grid record: no valid cell
  store->Rec[7].Item[kCO2].Valid = 1;  // Time 0: empty whatever the cells hold
  store->Rec[kRingLast].Time = At(1, 0, 0);
  store->Rec[kRingLast].Item[kCO2].Valid = 1;  // the last position is not examined
  EXPECT_TRUE(ScanDataPeriod(*store, info));
  EXPECT_EQ(info.RecCount, 1);
  EXPECT_EQ(info.StartDate, At(13, 10, 0));
  EXPECT_EQ(info.LastDate, At(13, 10, 0));
  EXPECT_EQ(store->FirstTime, At(13, 10, 0));
  EXPECT_EQ(store->LastTime, At(13, 10, 0));
}

}  // namespace
}  // namespace velk
