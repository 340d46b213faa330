// SPDX-License-Identifier: MIT
#include "views/day_sel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/date_format.h"

namespace velk {
namespace {

// Functions, not constants: the date encoder's own constants may not be set up before main().
TDateTime StartDate() {
  return EncodeDateTime(2020, 1, 10, 8, 5);
}
TDateTime LastDate() {
  return EncodeDateTime(2020, 6, 21, 10, 35);
}
TDateTime BeginDate() {
  return EncodeDate(2020, 3, 1);
}

// Slot 2 has its first data at 2020/01/10 08:05, its newest data at 2020/06/21 10:35 and
// cultivation begin at 2020/03/01; the other slots are not set.
struct DaySelTest : ::testing::Test {
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  TDaySelModel m;
  void SetUp() override {
    stores->RoomInfo[2].StartDate = StartDate();
    stores->RoomInfo[2].LastDate = LastDate();
    stores->RoomEst[2].BeginDate = BeginDate();
    m.Slot = 2;
    // Today is four days after the newest data, so a test can tell a fall-back to today apart from
    // the latest day.
    m.Today = EncodeDate(2020, 6, 25);
  }
  void AddEvents(int count) {
    TRoomEventDat& list = stores->RoomEvent[2];
    for (int i = 0; i < count; ++i) {
      // Position 0 is the most recently added.
      list.Event[i].Date = EncodeDateTime(2020, 5, 1, 7, 30) + (count - i);
      // Even positions say 換気 and odd ones 灌水, so a keyword matches every other event.
      list.Event[i].Text = (i % 2 ? "灌水 " : "換気 ") + std::to_string(i);
    }
  }
};

TEST_F(DaySelTest, EachSourceSetsDateKindAndTheOtherControls) {
  const TDateTime memo = EncodeDateTime(2020, 5, 5, 14, 20);
  stores->RoomEvent[2].Event[0] = {memo, "誘引", {}};
  Search(m, *stores, "");
  struct Case {
    const char* name;
    void (*act)(TDaySelModel&, const TStores&);
    TDateTime date;
    int kind;  // after a preset of kind 4
    TDaySelButton down;
    int byStart;  // the day of cultivation as the header counts it: 2020/03/01 is day 1
    int byNow;
    TDateTime calendar;
  };
  const TDateTime june18 = EncodeDate(2020, 6, 18);
  const Case cases[] = {
      {"preset",
       [](TDaySelModel& m, const TStores& s) { PresetDate(m, s, EncodeDate(2020, 6, 18)); }, june18,
       4, TDaySelButton::kAnyDay, 110, 3, june18},
      {"開始日", PickStart, StartDate(), kDayKindFirst, TDaySelButton::kStart, 0, 163,
       EncodeDate(2020, 1, 10)},
      {"現在／最新日", PickFinish, LastDate(), kDayKindLatest, TDaySelButton::kFinish, 113, 0,
       EncodeDate(2020, 6, 21)},
      {"calendar",
       [](TDaySelModel& m, const TStores& s) {
         // The calendar's 09:00 is dropped: the expected date is midnight of June 18.
         ChangeCalendar(m, s, EncodeDateTime(2020, 6, 18, 9, 0));
       },
       june18, kDayKindAnyDay, TDaySelButton::kAnyDay, 110, 3, june18},
      {"result", [](TDaySelModel& m, const TStores& s) { ASSERT_TRUE(PickResult(m, s, 0)); }, memo,
       4, TDaySelButton::kAnyDay, 66, 46, EncodeDate(2020, 5, 5)},
      {"SEByStart", [](TDaySelModel& m, const TStores& s) { ChangeByStart(m, s, 10); },
       BeginDate() + 9, 4, TDaySelButton::kAnyDay, 10, 103, EncodeDate(2020, 3, 10)},
      {"SEByNow", [](TDaySelModel& m, const TStores& s) { ChangeByNow(m, s, 3); }, LastDate() - 3,
       4, TDaySelButton::kAnyDay, 110, 3, EncodeDate(2020, 6, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Presetting kind 4 before each source shows which sources keep a kind that names no day
    // (preset, list, spin edits) and which set their own (start, finish, calendar).
    PresetDayKind(m, 4);
    c.act(m, *stores);
    EXPECT_EQ(m.SelectedDate, c.date);
    EXPECT_EQ(m.DayKind, c.kind);
    EXPECT_EQ(m.Down, c.down);
    // With 2020/03/01 as day 1, June 18 is day 110 (31 + 30 + 31 + 18). The start date lies before
    // the begin date, so it gives 0.
    EXPECT_EQ(m.ByStart, c.byStart);
    // ByNow counts whole days back from 2020/06/21 10:35. From 2020/05/05 14:20 that is 46 days
    // and 20 hours, so 46; from 2020/01/10 08:05 it is 163.
    EXPECT_EQ(m.ByNow, c.byNow);
    EXPECT_EQ(m.CalendarDate, c.calendar);
  }
}

TEST_F(DaySelTest, LatestAndDaysBeforeKeepTheTimeOfDay) {
  PickFinish(m, *stores);
  EXPECT_EQ(m.SelectedDate, LastDate());  // 10:35 included
  EXPECT_EQ(m.ByNow, 0);
  ChangeByNow(m, *stores, 3);
  EXPECT_EQ(FormatDateTime(kFmtRecordTime, m.SelectedDate), "2020/06/18 10:35");
  EXPECT_EQ(m.DayKind, kDayKindAnyDay);  // no longer the latest day
  EXPECT_EQ(m.Down, TDaySelButton::kAnyDay);
  PickAnyDay(m, *stores);  // the calendar's day, kind back to 0
  EXPECT_EQ(m.SelectedDate, EncodeDate(2020, 6, 18));
  EXPECT_EQ(m.DayKind, kDayKindAnyDay);
  EXPECT_EQ(m.ByNow, 3);  // 10:35 less than 3 whole days later: cut towards zero
}

// Day 1 is the begin day itself; a day before it has no day of cultivation, and day 0 picks
// nothing.
TEST_F(DaySelTest, DaysOfCultivationCountTheBeginDayAsDayOne) {
  // Days are counted by calendar day: 23:00 on the begin day is still day 1, and 23:00 the evening
  // before is day 0.
  const std::pair<TDateTime, int> cases[] = {{EncodeDateTime(2020, 3, 1, 0, 0), 1},
                                             {EncodeDateTime(2020, 3, 1, 23, 0), 1},
                                             {EncodeDateTime(2020, 3, 15, 6, 0), 15},
                                             {EncodeDateTime(2020, 2, 29, 23, 0), 0},
                                             {EncodeDate(2020, 1, 10), 0}};
  for (const auto& [date, day] : cases) {
    PresetDate(m, *stores, date);
    EXPECT_EQ(m.ByStart, day) << FormatDateTime(kFmtRecordTime, date);
  }
  ChangeByStart(m, *stores, 15);
  EXPECT_EQ(m.SelectedDate, EncodeDate(2020, 3, 15));
  // Day 0 is ignored, so the selection stays on March 15 from the step before.
  ChangeByStart(m, *stores, 0);
  EXPECT_EQ(m.SelectedDate, EncodeDate(2020, 3, 15));
}

TEST_F(DaySelTest, SpinValuesStayInTheirRange) {
  // Two days after the newest data would be a negative count, so it is held at 0.
  PresetDate(m, *stores, LastDate() + 2);  // after the newest data
  EXPECT_EQ(m.ByNow, 0);
  PresetDate(m, *stores, BeginDate() + 400);
  // 400 days after the begin date is past the spin edit's maximum, so ByStart is clamped to
  // kDaySelSpinMax.
  EXPECT_EQ(m.ByStart, kDaySelSpinMax);
  // Counted back beyond the first data: the first day, and the count that gives it.
  ChangeByNow(m, *stores, 365);
  EXPECT_EQ(m.SelectedDate, EncodeDate(2020, 1, 10));
  // The count is worked out again from the clamped date: 2020/01/10 00:00 is 163 days and 10 h 35
  // before the newest data.
  EXPECT_EQ(m.ByNow, 163);
}

// No date before the first data, or before today for a slot without data: never day 0.
TEST_F(DaySelTest, ASlotWithoutDataOffersTodayAndNoCountFromABeginDate) {
  // Slot 3 gets no info or estimate in SetUp, so it has neither data nor a begin date.
  m.Slot = 3;
  struct Case {
    const char* name;
    void (*act)(TDaySelModel&, const TStores&);
  } cases[] = {
      {"preset 0", [](TDaySelModel& m, const TStores& s) { PresetDate(m, s, 0); }},
      {"開始日", PickStart},
      {"現在／最新日", PickFinish},
      {"SEByNow", [](TDaySelModel& m, const TStores& s) { ChangeByNow(m, s, 30); }},
      {"calendar", [](TDaySelModel& m, const TStores& s) { ChangeCalendar(m, s, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the selection in each case keeps one case's result from carrying into the next.
    m.SelectedDate = 0;
    c.act(m, *stores);
    EXPECT_EQ(m.SelectedDate, EncodeDate(2020, 6, 25));
    EXPECT_EQ(m.CalendarDate, EncodeDate(2020, 6, 25));
    EXPECT_EQ(m.ByStart, 0);
    EXPECT_EQ(m.ByNow, 0);
  }
  EXPECT_FALSE(HasBeginDate(m, *stores));
  ChangeByStart(m, *stores, 5);  // nothing to count from
  EXPECT_EQ(m.SelectedDate, EncodeDate(2020, 6, 25));
  EXPECT_EQ(m.ByStart, 0);
}

// A day picked from the list or counted by a spin edit is that day: a preset kind that names
// the first or latest day would give the caller that day instead.
TEST_F(DaySelTest, APickedDayDropsAKindThatNamesAnotherDay) {
  stores->RoomEvent[2].Event[0] = {EncodeDateTime(2020, 2, 21, 9, 0), "開花日", {}};
  Search(m, *stores, "");
  // Each pair is a preset kind and the kind expected after any of the three acts. The four kinds
  // that name a day fall back to any-day, while 24, which names none, stays.
  const std::pair<int, int> kinds[] = {{kDayKindLatest, kDayKindAnyDay},
                                       {kDayKindFirst, kDayKindAnyDay},
                                       {kDayKindCultivationBegin, kDayKindAnyDay},
                                       {kDayKindCultivationEnd, kDayKindAnyDay},
                                       {24, 24}};
  void (*acts[])(TDaySelModel&, const TStores&) = {
      [](TDaySelModel& m, const TStores& s) { ASSERT_TRUE(PickResult(m, s, 0)); },
      [](TDaySelModel& m, const TStores& s) { ChangeByStart(m, s, 3); },
      [](TDaySelModel& m, const TStores& s) { ChangeByNow(m, s, 3); },
  };
  for (const auto& [preset, after] : kinds) {
    for (auto act : acts) {
      PresetDayKind(m, preset);
      act(m, *stores);
      EXPECT_EQ(m.DayKind, after) << preset;
      EXPECT_EQ(m.Down, TDaySelButton::kAnyDay);
    }
  }
}

TEST_F(DaySelTest, PresetDayKindPutsItsButtonDown) {
  const std::pair<int, TDaySelButton> cases[] = {{kDayKindFirst, TDaySelButton::kStart},
                                                 {kDayKindLatest, TDaySelButton::kFinish},
                                                 {kDayKindAnyDay, TDaySelButton::kAnyDay},
                                                 // the forecast's cultivation begin date
                                                 {kDayKindCultivationBegin, TDaySelButton::kAnyDay},
                                                 {3, TDaySelButton::kAnyDay}};
  for (const auto& [code, down] : cases) {
    PresetDayKind(m, code);
    EXPECT_EQ(m.DayKind, code);
    // The cultivation begin kind and code 3 have no button of their own, so the any-day button is
    // down while DayKind keeps the code.
    EXPECT_EQ(m.Down, down) << code;
  }
}

TEST_F(DaySelTest, SearchListsAtMostFiftyNewestFirst) {
  AddEvents(120);
  stores->RoomEvent[2].Event[1].Date = 0;  // a hole is skipped
  Search(m, *stores, "");
  // Positions run newest first and the hole at 1 is skipped, so the 50 results are positions 0 and
  // 2 to 50.
  ASSERT_EQ(m.ResultCount, 50);
  EXPECT_EQ(m.Results[0].Text, "換気 0");
  EXPECT_EQ(m.Results[1].Text, "換気 2");
  EXPECT_EQ(m.Results[49].Text, "換気 50");

  Search(m, *stores, "灌水");
  ASSERT_EQ(m.ResultCount, 50);
  // Only odd positions match 灌水; with the hole skipped, they run 3, 5, … 101, which makes 50.
  EXPECT_EQ(m.Results[0].Text, "灌水 3");
  EXPECT_EQ(m.Results[49].Text, "灌水 101");
  EXPECT_EQ(m.Keyword, "灌水");

  Search(m, *stores, "灌水 11");  // 11 and 111 to 119
  // Of 11 and 111 to 119, only the odd positions say 灌水: 11, 111, 113, 115, 117 and 119.
  EXPECT_EQ(m.ResultCount, 6);
  const std::vector<std::string> lines = ResultLines(m);
  ASSERT_EQ(lines.size(), 6u);
  // A line is the event's day, a bar, then its text; the time of day is left out.
  EXPECT_EQ(lines[0], "2020/08/18 | 灌水 11");
  EXPECT_FALSE(PickResult(m, *stores, 6));  // no such line
  // The out-of-range pick returns false and leaves the selection at its default of 0.
  EXPECT_EQ(m.SelectedDate, 0);

  Search(m, *stores, "X");
  EXPECT_EQ(m.ResultCount, 0);
  // A search with no match also clears the earlier results, down to the first entry's date.
  EXPECT_EQ(m.Results[0].Date, 0);
}

TEST_F(DaySelTest, SlotOutsideTheStoresKeepsTheListAndReadsNothing) {
  AddEvents(3);
  Search(m, *stores, "");
  // Slot 6 lies outside the stores: the search neither clears nor fills the list, so the three
  // earlier results stay.
  m.Slot = 6;
  Search(m, *stores, "nothing");
  EXPECT_EQ(m.ResultCount, 3);
  m.Slot = -1;
  // With slot -1, both the finish button and the day count from the begin date fall back to Today.
  PickFinish(m, *stores);
  EXPECT_EQ(m.SelectedDate, m.Today);
  ChangeByStart(m, *stores, 5);
  EXPECT_EQ(m.SelectedDate, m.Today);
}

}  // namespace
}  // namespace velk
