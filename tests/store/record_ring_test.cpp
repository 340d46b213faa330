// SPDX-License-Identifier: MIT
#include "store/record_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/date_format.h"

namespace velk {
namespace {

using Ring = std::vector<TRecDat>;

// Every time the tests build falls on one fixed day, so the tests only need to compare clock
// times.
TDateTime At(int h, int n, int s = 0, int ms = 0) {
  return EncodeDateTime(2020, 11, 13, h, n, s, ms);
}

// Only the air-temperature cell is valid, with average value, maximum value+1 and minimum value-1.
// Every other cell stays zeroed from the value-initialisation, so a Rec is never a bare grid
// record.
TRecDat Rec(TDateTime time, float value = 1) {
  TRecDat r{};
  r.Time = time;
  r.Item[kAirTemperature] = {1, value, value + 1, value - 1};
  return r;
}

// A zero Time marks an empty position and shows as "-", whatever its cells hold.
std::string Clock(const TRecDat& r) {
  return r.Time == 0 ? "-" : FormatDateTime("hh:nn", r.Time);
}

// The "*" separates a record that carries an air-temperature reading from a grid record that has a
// time and no data. An empty position never gets a star.
std::string Label(const TRecDat& r) {
  return Clock(r) + (r.Time != 0 && r.Item[kAirTemperature].Valid ? "*" : "");
}

// Positions equal in time and in every cell (padding bytes aside).
void ExpectSameRing(std::span<const TRecDat> got, std::span<const TRecDat> want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < got.size(); ++p) {
    ASSERT_EQ(got[p].Time, want[p].Time) << "position " << p;
    for (int n = 0; n < kItemCount; ++n) {
      const TItemStat& a = got[p].Item[n];
      const TItemStat& b = want[p].Item[n];
      ASSERT_TRUE(a.Valid == b.Valid && a.Avg == b.Avg && a.Max == b.Max && a.Min == b.Min)
          << "position " << p << " item " << n;
    }
  }
}

// The rules as written, one step at a time, as the reference for the fast forms.
bool InsertLiteral(Ring& ring, const TRecDat& record) {
  // The scan walks from the last position down to 1, so position 0 is never a target. Equal times
  // do not stop it, which puts a later-read record of the same time nearer position 1. A false
  // result means positions 1 to last all hold records no newer than this one, so the record is
  // dropped.
  for (int p = static_cast<int>(ring.size()) - 1; p >= 1; --p) {
    // An empty position found before any newer record takes the record, and nothing moves.
    if (ring[p].Time == 0) {
      ring[p] = record;
      return true;
    }
    if (ring[p].Time > record.Time) {
      // Positions 1..p move one place towards 0, and the old position 0 is overwritten. With -- --
      // 12:00 -- 11:00 10:00 and 09:00 arriving, p is 5 and the result is -- 12:00 -- 11:00 10:00
      // 09:00.
      for (int k = 1; k <= p; ++k) ring[k - 1] = ring[k];
      ring[p] = record;
      return true;
    }
  }
  return false;
}

// Moves positions first..first+count-1, clipped at the last position, by shift places: towards 0
// when shift is positive, away from it when negative. Each source is cleared after it is copied.
// The walk goes upward for a positive shift and downward for a negative one, so no source is
// overwritten before it is read. A zero shift changes nothing.
void MoveLiteral(Ring& ring, int first, int count, int shift) {
  const int last = static_cast<int>(ring.size()) - 1;
  if (shift > 0) {
    for (int p = first; p < first + count && p <= last; ++p) {
      ring[p - shift] = ring[p];
      ClearRecord(ring[p]);
    }
  } else if (shift < 0) {
    for (int p = std::min(first + count - 1, last); p >= first; --p) {
      // A record pushed past the last position is cleared at its source and lost.
      if (p - shift <= last) ring[p - shift] = ring[p];
      ClearRecord(ring[p]);
    }
  }
}

// For each stored record s, the next stored position after it is the older side of a possible gap.
// f is the number of grid periods missing between them. In the "twenty minutes" case, 10:00 at 0
// and 09:40 at 1 give three grid records: 09:55, 09:50 and 09:45. s stops at size-3, so the last
// two positions are never the newer side of a gap.
void FillLiteral(Ring& ring) {
  const int size = static_cast<int>(ring.size());
  for (int s = 0; s <= size - 3; ++s) {
    if (ring[s].Time == 0) continue;
    int next = s + 1;
    while (next < size && ring[next].Time == 0) ++next;
    // No stored record follows s, so no later gap exists either.
    if (next == size) return;
    if (ring[next].Time > ring[s].Time) continue;  // a newer record opens no gap
    const int64_t f = PeriodsBetween(ring[next].Time, ring[s].Time) - (next - s);
    // Records one period apart, or already separated by enough positions, need no grid records. So
    // do the "nine whole minutes" records.
    if (f <= 0) continue;
    // The shift is capped at the ring size, so a gap longer than the ring pushes every older
    // record out.
    MoveLiteral(ring, next, size - next, -static_cast<int>(std::min<int64_t>(f, size)));
    // Grid records stop at the last position, so a long gap fills only as far as the ring reaches.
    for (int64_t r = 0; r < f && next + r < size; ++r) {
      ClearRecord(ring[next + r]);
      // Grid times count back from s's own time, so grid records after an off-grid record stay off
      // the grid too.
      ring[next + r].Time = ring[s].Time - static_cast<double>(r + 1) * kPeriodDays;
    }
  }
}

// q is the newest stored position. steps is the position the newest record must reach, which is
// its age in periods, at least 1 and at most the ring size. Positions 0..steps-1 then become empty
// grid records counting back from the end of the running period, and the gaps are filled last. In
// the "AlignmentPutsTheNewestRecordAtItsAge" test, 09:30 with now at 10:07:30 lands at position 8
// under 10:10..09:35.
void AlignLiteral(Ring& ring, TDateTime now) {
  const int size = static_cast<int>(ring.size());
  int q = 0;
  while (q < size && ring[q].Time == 0) ++q;
  if (q == size) return;
  // A newest record later than now has age 0. The clamp turns that into 1, so position 0 is always
  // a fresh grid record.
  const int64_t age = ring[q].Time > now ? 0 : PeriodsBetween(ring[q].Time, now);
  const int steps = static_cast<int>(std::clamp<int64_t>(age, 1, size));
  // q - steps is positive when the newest record must move towards 0 and negative when it must
  // move away.
  MoveLiteral(ring, q, size - q, q - steps);
  const TDateTime e = EndOfCurrentPeriod(now);
  for (int r = 0; r < steps; ++r) {
    ClearRecord(ring[r]);
    ring[r].Time = e - static_cast<double>(r) * kPeriodDays;
  }
  FillLiteral(ring);
}

// Records roughly oldest first: mostly five minutes apart, some repeated, some out of order.
std::vector<TRecDat> RandomArrivals(std::mt19937& rng, int count) {
  std::vector<TRecDat> out;
  TDateTime t = At(0, 0);
  for (int i = 0; i < count; ++i) {
    const int kind = static_cast<int>(rng() % 10);
    if (kind < 6) {
      t += kPeriodDays;
      out.push_back(Rec(t, static_cast<float>(i)));
    } else if (kind < 8) {
      out.push_back(Rec(t, static_cast<float>(i)));  // same time again
    } else {
      out.push_back(Rec(t - static_cast<double>(rng() % 20) * kPeriodDays, static_cast<float>(i)));
    }
  }
  return out;
}

TEST(RecordRing, InsertionMatchesTheFarEndScanOnRandomArrivals) {
  std::mt19937 rng(7);
  // Up to 80 arrivals into 50 positions, so many rounds fill the ring and exercise both the drop
  // and the shift.
  for (int round = 0; round < 300; ++round) {
    Ring fast(50), hinted(50), literal(50);
    int runStart = 0;
    for (const TRecDat& r : RandomArrivals(rng, 1 + static_cast<int>(rng() % 80))) {
      const bool stored = InsertLiteral(literal, r);
      ASSERT_EQ(InsertRecordByTime(fast, r), stored);
      // The overload taking runStart must store, drop and place exactly as the one without it.
      ASSERT_EQ(InsertRecordByTime(hinted, r, runStart), stored);
      ExpectSameRing(fast, literal);
      ExpectSameRing(hinted, literal);
    }
  }
}

TEST(RecordRing, InsertionMatchesTheFarEndScanOnRingsWithHoles) {
  {  // -- -- 12:00 -- 11:00 10:00, then 09:00: every record moves one place towards 0
    Ring ring(6), literal(6);
    ring[2] = Rec(At(12, 0));
    ring[4] = Rec(At(11, 0));
    ring[5] = Rec(At(10, 0));
    literal = ring;
    ASSERT_TRUE(InsertRecordByTime(ring, Rec(At(9, 0))));
    InsertLiteral(literal, Rec(At(9, 0)));
    ExpectSameRing(ring, literal);
    EXPECT_EQ(Clock(ring[1]), "12:00");
  }
  std::mt19937 rng(13);
  for (int round = 0; round < 2000; ++round) {
    Ring ring(30);
    TDateTime t = At(12, 0);
    for (TRecDat& r : ring) {
      // A step of 0, 1 or 2 periods, where 0 repeats the previous time.
      t -= static_cast<double>(rng() % 3) * kPeriodDays;  // equal times and steps back
      if (rng() % 4 == 0) t += 2 * kPeriodDays;           // out of order
      if (rng() % 3 != 0) r = Rec(t, static_cast<float>(rng() % 100));
    }
    Ring literal = ring;
    for (int i = 0; i < 3; ++i) {
      // New records land within the hour after 10:00, at whole minutes, so most fall among the
      // stored times rather than at an end.
      const TRecDat next = Rec(At(10, 0) + static_cast<double>(rng() % 60) * kMinute);
      ASSERT_EQ(InsertRecordByTime(ring, next), InsertLiteral(literal, next));
      ExpectSameRing(ring, literal);
    }
  }
}

TEST(RecordRing, InsertionOrdersRecordsFromTheFarEnd) {
  TRoomDatPtr store = NewRoomDat();
  for (TDateTime t : {At(10, 0), At(10, 10), At(10, 5)})
    EXPECT_TRUE(InsertRecordByTime(*store, Rec(t)));
  // 10:05 finds 10:10 newer at kRingLast-1, so it shifts 10:10 one place towards 0 and takes its
  // position.
  EXPECT_EQ(Clock(store->Rec[kRingLast - 2]), "10:10");
  EXPECT_EQ(Clock(store->Rec[kRingLast - 1]), "10:05");
  EXPECT_EQ(Clock(store->Rec[kRingLast]), "10:00");
  EXPECT_EQ(store->Rec[kRingLast - 3].Time, 0);

  // Equal times keep their reading order: the later-read one lands nearer position 1.
  Ring ring(5);
  InsertRecordByTime(ring, Rec(At(9, 0), 1));
  InsertRecordByTime(ring, Rec(At(9, 0), 2));
  // The second 09:00 does not stop at the first one. It takes the empty position 3 just above it.
  EXPECT_EQ(ring[3].Item[kAirTemperature].Avg, 2);
  EXPECT_EQ(ring[4].Item[kAirTemperature].Avg, 1);
}

TEST(RecordRing, AFullRingDropsANewerRecordAndShiftsForAnOlderOne) {
  Ring ring(6);
  ring[0] = Rec(At(12, 0), 99);  // whatever position 0 holds is overwritten
  for (int k = 1; k <= 5; ++k) ring[k] = Rec(At(10, 0) - k * kPeriodDays, static_cast<float>(k));
  // Positions 1 to 5 hold 09:55 down to 09:35, none newer than 11:00 and none empty, so the record
  // is dropped.
  EXPECT_FALSE(InsertRecordByTime(ring, Rec(At(11, 0))));
  EXPECT_EQ(ring[0].Item[kAirTemperature].Avg, 99);

  // 09:35 at position 5 is newer than 08:00, so positions 1 to 5 shift towards 0 and position 5
  // takes the new record.
  EXPECT_TRUE(InsertRecordByTime(ring, Rec(At(8, 0), 7)));
  EXPECT_EQ(ring[0].Item[kAirTemperature].Avg, 1);  // position 1 moved to 0
  EXPECT_EQ(ring[4].Item[kAirTemperature].Avg, 5);
  EXPECT_EQ(ring[5].Item[kAirTemperature].Avg, 7);
}

TEST(RecordRing, BlockMovesMatchTheStepwiseRule) {
  std::mt19937 rng(11);
  for (int round = 0; round < 500; ++round) {
    Ring base(30);
    for (int p = 0; p < 30; ++p) {
      if (rng() % 4) base[p] = Rec(At(1, 0) + p * kPeriodDays, static_cast<float>(p));
    }
    const int first = static_cast<int>(rng() % 30);
    // count may run up to two positions past the ring's end, to exercise the clipping.
    const int count = static_cast<int>(rng() % (31 - first)) + static_cast<int>(rng() % 3);
    const int shift = static_cast<int>(rng() % 61) - 30;
    // A shift larger than first would send a record below position 0, which MoveRecordBlock
    // refuses.
    if (shift > first) continue;
    Ring fast = base, literal = base;
    MoveRecordBlock(fast, first, count, shift);
    MoveLiteral(literal, first, count, shift);
    ExpectSameRing(fast, literal);
  }
  Ring ring(4, Rec(At(1, 0)));
  const Ring before = ring;
  // A zero shift leaves the ring as it was, cells included, over a block that reaches the last
  // position.
  MoveRecordBlock(ring, 1, 3, 0);
  ExpectSameRing(ring, before);
}

TEST(RecordRing, BlockMovesOutsideTheRingAreRefused) {
  Ring ring(10);
  EXPECT_THROW(MoveRecordBlock(ring, 2, 8, 3), std::out_of_range);  // below position 0
  // Position 10 is one past the last position of a ten-position ring.
  EXPECT_THROW(MoveRecordBlock(ring, 10, 1, -1), std::out_of_range);
  EXPECT_THROW(MoveRecordBlock(ring, -1, 2, 1), std::out_of_range);
  EXPECT_THROW(MoveRecordBlock(ring, 1, -2, 1), std::out_of_range);
}

TEST(RecordRing, GapFillingMatchesTheStepwiseRuleOnRandomRings) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    Ring ring(40);
    // The run starts 0 to 4 positions in, so some rings begin with empty positions.
    int p = static_cast<int>(rng() % 5);
    TDateTime t = At(20, 0);
    while (p < 40) {
      const int kind = static_cast<int>(rng() % 12);
      if (kind == 0) {
        p += 1 + static_cast<int>(rng() % 3);  // empty positions inside the run
        continue;
      }
      // Up to 14 extra periods back, on top of the one-period step below.
      if (kind < 4) t -= static_cast<double>(rng() % 15) * kPeriodDays;  // a gap
      if (kind == 4) t += 2 * kPeriodDays;                               // out of order
      // Up to 8 minutes off the five-minute grid.
      if (kind == 5) t -= kMinute * static_cast<double>(rng() % 9);      // off the grid
      t -= kPeriodDays;
      ring[p] = Rec(t, static_cast<float>(p));
      p += 1;
    }
    Ring literal = ring;
    FillRingGaps(ring);
    FillLiteral(literal);
    ExpectSameRing(ring, literal);
  }
}

TEST(RecordRing, GapsGetEmptyGridRecords) {
  struct Case {
    const char* name;
    TDateTime newer, older;
    std::vector<std::string> want;  // positions 0 upward; "*" marks a record with data
  };
  const Case cases[] = {
      {"twenty minutes", At(10, 0), At(9, 40), {"10:00*", "09:55", "09:50", "09:45", "09:40*"}},
      {"one period", At(10, 0), At(9, 55), {"10:00*", "09:55*", "-", "-", "-"}},
      {"newer than the one before", At(9, 40), At(10, 0), {"09:40*", "10:00*", "-", "-", "-"}},
      {"nine whole minutes",
       At(10, 10, 0, 100),
       At(10, 0, 0, 900),
       {"10:10*", "10:00*", "-", "-", "-"}},
  };
  for (const Case& c : cases) {
    Ring ring(5);
    ring[0] = Rec(c.newer);
    ring[1] = Rec(c.older);
    FillRingGaps(ring);
    std::vector<std::string> got;
    for (const TRecDat& r : ring) got.push_back(Label(r));
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(RecordRing, AGapLongerThanTheRingFillsToTheLastPosition) {
  TRoomDatPtr store = NewRoomDat();
  store->Rec[kRingLast - 2] = Rec(At(10, 0));
  store->Rec[kRingLast - 1] = Rec(At(9, 0));
  FillRingGaps(*store);
  EXPECT_EQ(Clock(store->Rec[kRingLast - 1]), "09:55");
  EXPECT_EQ(Clock(store->Rec[kRingLast]), "09:50");
  // The 09:00 record was pushed past the last position. Only grid records remain at the end.
  EXPECT_EQ(store->Rec[kRingLast].Item[kAirTemperature].Valid, 0);  // 09:00 dropped out
}

TEST(RecordRing, AlignmentPutsTheNewestRecordAtItsAge) {
  TRoomDatPtr store = NewRoomDat();
  store->Rec[kRingLast - 1] = Rec(At(9, 30), 5);
  store->Rec[kRingLast] = Rec(At(9, 25), 4);
  AlignRingToNow(*store, At(10, 7, 30));
  const char* want[] = {"10:10", "10:05", "10:00", "09:55", "09:50",
                        "09:45", "09:40", "09:35", "09:30", "09:25"};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Clock(store->Rec[k]), want[k]) << k;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(store->Rec[k].Item[kAirTemperature].Valid, 0) << k;
  EXPECT_EQ(store->Rec[8].Item[kAirTemperature].Avg, 5);
  // Positions beyond the original record 09:25 stay empty.
  EXPECT_EQ(store->Rec[10].Time, 0);
}

TEST(RecordRing, ARecordOfTheLastFiveMinutesStaysAtPositionOne) {
  // Exactly on a boundary: 10:05:00 is the end of the 10:05 period and the start of the next.
  for (TDateTime now : {At(10, 7, 30), At(10, 5)}) {
    Ring ring(6);
    ring[5] = Rec(At(10, 5));
    AlignRingToNow(ring, now);
    EXPECT_EQ(Clock(ring[0]), "10:10");
    EXPECT_EQ(ring[0].Item[kAirTemperature].Valid, 0);
    EXPECT_EQ(Clock(ring[1]), "10:05");
    EXPECT_EQ(ring[1].Item[kAirTemperature].Valid, 1);
  }
}

TEST(RecordRing, AlignmentMatchesTheStepwiseRuleOnRandomRings) {
  std::mt19937 rng(5);
  for (int round = 0; round < 500; ++round) {
    Ring ring(40);
    for (const TRecDat& r : RandomArrivals(rng, static_cast<int>(rng() % 60))) {
      InsertRecordByTime(ring, r);
    }
    const TDateTime now = At(0, 0) + static_cast<double>(rng() % 500) * kMinute;
    Ring literal = ring;
    AlignRingToNow(ring, now);
    AlignLiteral(literal, now);
    ExpectSameRing(ring, literal);
  }
}

TEST(RecordRing, ARoomBackInUseGetsAnEmptyRecordForEveryClosingItMissed) {
  struct Case {
    const char* name;
    std::vector<TRecDat> ring;  // positions 0 to 5
    TDateTime now;
    std::vector<std::string> want;  // labels of positions 0 to 5 (* = a valid record)
  };
  // An all-zero record is an empty position.
  const TRecDat none{};
  // A record at position 0 with data, older than the grid record of position 1. Alignment must
  // always clear it.
  const TRecDat live = Rec(At(9, 58, 12));
  const Case cases[] = {
      {"back within the same period",
       {live, Rec(At(10, 0, 1)), Rec(At(9, 55, 1)), none, none, none},
       At(10, 3),
       {"10:05", "10:00*", "09:55*", "-", "-", "-"}},
      // Only seven minutes after the newest record, yet the 10:05 closing was missed.
      {"one closing missed",
       {live, Rec(At(10, 0, 1)), Rec(At(9, 55, 1)), none, none, none},
       At(10, 7, 30),
       {"10:10", "10:05", "10:00*", "09:55*", "-", "-"}},
      {"back just before the closing of the boundary passed",
       {live, Rec(At(10, 0, 1)), none, none, none, none},
       At(10, 5, 0, 400),
       {"10:10", "10:05", "10:00*", "-", "-", "-"}},
      {"newest away from position 1",
       {none, none, none, Rec(At(10, 0, 1)), Rec(At(9, 55, 1)), none},
       At(10, 12),
       {"10:15", "10:10", "10:05", "10:00*", "09:55*", "-"}},
      {"clock set back behind the newest record",
       {live, Rec(At(10, 0, 1)), Rec(At(9, 55, 1)), none, none, none},
       At(9, 57),
       {"10:00", "10:00*", "09:55*", "-", "-", "-"}},
      {"out of use longer than the ring",
       {live, Rec(At(10, 0, 1)), Rec(At(9, 55, 1)), none, none, none},
       At(14, 2),
       {"14:05", "14:00", "13:55", "13:50", "13:45", "13:40"}},
  };
  for (const Case& c : cases) {
    Ring ring = c.ring;
    AlignRingToPeriod(ring, c.now);
    std::vector<std::string> got;
    for (const TRecDat& r : ring) got.push_back(Label(r));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(ring[0].Item[kAirTemperature].Valid, 0) << c.name;  // the stale live record is gone
  }
}

TEST(RecordRing, AnEmptyRingStaysEmpty) {
  Ring ring(8);
  AlignRingToNow(ring, At(10, 0));
  FillRingGaps(ring);
  // With no stored record, neither call creates grid records.
  for (const TRecDat& r : ring) EXPECT_EQ(r.Time, 0);
}

TEST(RecordRing, EndOfThePeriodIsTheNextBoundary) {
  EXPECT_EQ(Clock(TRecDat{EndOfCurrentPeriod(At(10, 7, 30)), {}}), "10:10");
  // A time exactly on a boundary still ends at the next boundary, not at itself.
  EXPECT_EQ(Clock(TRecDat{EndOfCurrentPeriod(At(10, 5)), {}}), "10:10");
  // The end of the period crosses midnight into the next date.
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, EndOfCurrentPeriod(At(23, 58))), "2020/11/14 00:00");
}

}  // namespace
}  // namespace velk
