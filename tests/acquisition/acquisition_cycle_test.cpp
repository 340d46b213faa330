// SPDX-License-Identifier: MIT
#include "acquisition/acquisition_cycle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/date_format.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "support/text_lines.h"

namespace velk {
namespace {

// A monitoring process in miniature: stores, live table and receiver over a temporary folder.
class AcquisitionCycle : public ::testing::Test {
 protected:
  AcquisitionCycle() : t(EncodeDateTime(2020, 11, 13, 10, 0, 30)) {
    EnsureFolders(t.env);
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, stores.RoomEst[n]);
    stores.RoomEst[1].Use = kUseCultivating;
    stores.RoomEst[2].Use = kUsePaused;
    ClearCCMTable(table);
    SetupCCMTable(table, stores.RoomEst);
    rx.Env = &t.env;
    rx.Table = &table;
  }

  void Second() { RunSecondStep(ctx); }
  void At(int h, int m, int s, int ms = 0) {
    t.clock.Set(EncodeDateTime(2020, 11, 13, h, m, s, ms));
  }
  // A reading of air temperature for room 1 (room 1, region 0, order 0).
  void Reading(double value) { StoreCCMValue(table, "InAirTemp", value, 1, 0, 0); }

  test::TestEnv t;
  TStores stores;
  TAcquisitionState state;
  TLiveValueTable table;
  TCCMReceiver rx;
  TSystemSts sts;
  TAcquisitionContext ctx{t.env, stores, state, table, rx, sts};
};

TEST_F(AcquisitionCycle, StartedInMinuteZeroTheFirstClosingIsAtMinuteFive) {
  const struct {
    int minute;
    bool closes;
  } steps[] = {{0, false}, {1, false}, {4, false}, {5, true}, {6, false}, {10, true}};
  for (const auto& s : steps) {
    const double before = stores.Dat(1).Rec[1].Time;
    At(10, s.minute, 0, 500);
    Second();
    EXPECT_EQ(stores.Dat(1).Rec[1].Time != before, s.closes) << "minute " << s.minute;
  }
}

TEST_F(AcquisitionCycle, AClosingAveragesTheSecondsAndAppendsToTheRightFiles) {
  At(10, 4, 57);
  Reading(20);
  Second();
  Second();
  Reading(23);
  Second();  // samples: 20, 20, 23
  At(10, 5, 0, 400);
  Second();
  const TRecDat& rec = stores.Dat(1).Rec[1];
  EXPECT_EQ(rec.Time, t.env.Now());
  EXPECT_EQ(rec.Item[1].Valid, 1);
  EXPECT_FLOAT_EQ(rec.Item[1].Avg, 21.0f);
  EXPECT_EQ(rec.Item[1].Max, 23.0f);
  EXPECT_EQ(rec.Item[1].Min, 20.0f);
  EXPECT_EQ(rec.Item[0].Valid, 0);
  EXPECT_EQ(stores.Dat(2).Rec[1].Item[1].Valid, 0);  // room 2 hears nothing but still closes
  EXPECT_EQ(stores.Dat(3).Rec[1].Time, 0);           // room 3 is not used
  EXPECT_EQ(stores.Dat(1).FirstTime, t.env.Now());
  EXPECT_EQ(stores.RoomInfo[1].LastDate, t.env.Now());

  const std::string month1 = test::ReadFile(GetMonthFilePath(t.env, 1, t.env.Now()));
  EXPECT_EQ(month1, "T,2020/11/13 10:05,,,,21,23,20," + std::string(24, ',') + "\r\n");
  EXPECT_FALSE(test::ReadFile(GetMonthFilePath(t.env, 2, t.env.Now())).empty());
  EXPECT_FALSE(FileExists(GetMonthFilePath(t.env, 3, t.env.Now())));
  EXPECT_NE(test::ReadFile(GetRecordCsvPath(t.env, 1)).find("2020/11/13 10:05,,,,21,23,20,"),
            std::string::npos);
  EXPECT_FALSE(FileExists(GetRecordCsvPath(t.env, 2)));  // paused: no CSV line
}

TEST_F(AcquisitionCycle, AValueHeardOnceIsSampledFor181Seconds) {
  At(10, 1, 0);
  Reading(5);
  int sampled = 0;
  for (int i = 0; i < 200; ++i) {
    const int before = state.Sum[1][1].Count;
    Second();
    sampled += state.Sum[1][1].Count - before;
  }
  EXPECT_EQ(sampled, 181);
  EXPECT_EQ(table.Cell[1][1].Valid, 0);
  EXPECT_EQ(sts.RoomLost[1], 1);
  EXPECT_EQ(stores.Dat(1).Rec[0].Item[1].Valid, 0);  // the live record follows the table
  EXPECT_EQ(stores.Dat(1).Rec[0].Item[1].Avg, 5.0f);
}

TEST_F(AcquisitionCycle, DailyRecordsAreRebuiltOneSlotPerMinuteAfterMidnight) {
  // A record of yesterday in every slot: a rebuild gives each a daily record.
  for (int slot = 0; slot < kRoomSlots; ++slot) {
    stores.Dat(slot).Rec[5].Time = EncodeDateTime(2020, 11, 12, 23, 0);
    stores.Dat(slot).Rec[5].Item[1] = {1, 10, 11, 9};
  }
  t.clock.Set(EncodeDateTime(2020, 11, 13, 0, 0, 0, 500));
  for (int minute = 0; minute <= 7; ++minute) {
    t.clock.Set(EncodeDateTime(2020, 11, 13, 0, minute, 0, 500));
    Second();
    for (int slot = 0; slot < kRoomSlots; ++slot) {
      const bool rebuilt = stores.Dat(slot).Day[0].Time != 0;
      EXPECT_EQ(rebuilt, slot <= minute - 1) << "slot " << slot << " at 00:0" << minute;
    }
  }
}

TEST_F(AcquisitionCycle, TheMemoOf2355CarriesTodaysEvents) {
  TRoomEventDat& ev = stores.RoomEvent[1];
  ev.Event[0] = {EncodeDateTime(2020, 11, 13, 15, 0), "B", {}};
  ev.Event[1] = {EncodeDateTime(2020, 11, 13, 8, 0), "A", {}};
  ev.Event[2] = {EncodeDateTime(2020, 11, 12, 8, 0), "yesterday", {}};
  EXPECT_EQ(GetTodayEventText(ev, EncodeDate(2020, 11, 13)), " B A");
  EXPECT_EQ(GetTodayEventText(ev, EncodeDate(2020, 11, 14)), "");
  At(23, 50, 0, 500);
  Second();
  At(23, 55, 0, 500);
  Second();
  std::string csv;
  Cp932ToUtf8(test::ReadFile(GetRecordCsvPath(t.env, 1)), csv);
  EXPECT_NE(csv.find("2020/11/13 23:50," + std::string(30, ',') + "\"\",\r\n"), std::string::npos);
  EXPECT_NE(csv.find("2020/11/13 23:55," + std::string(30, ',') + "\" B A\",\r\n"),
            std::string::npos);
}

// A process restarted in the minute of a closing, after it, finds that closing in the monthly
// file and does not close the period again; the next period closes as usual.
TEST_F(AcquisitionCycle, ARestartAfterAClosingInItsMinuteDoesNotCloseItAgain) {
  const auto lines = [this](const std::string& stamp) {
    const std::string month = test::ReadFile(GetMonthFilePath(t.env, 1, t.env.Now()));
    int n = 0;
    for (size_t p = month.find("T," + stamp); p != std::string::npos;
         p = month.find("T," + stamp, p + 1)) {
      ++n;
    }
    return n;
  };
  At(10, 4, 58);
  Reading(20);
  Second();
  At(10, 5, 0, 300);
  Second();
  ASSERT_EQ(lines("2020/11/13 10:05,"), 1);

  state = TAcquisitionState{};  // the new process
  At(10, 5, 17);
  Reading(21);
  Second();
  EXPECT_EQ(lines("2020/11/13 10:05,"), 1);
  EXPECT_EQ(state.Sum[1][1].Count, 1);  // the sample goes on into the next period
  At(10, 10, 0, 200);
  Second();
  EXPECT_EQ(lines("2020/11/13 10:10,"), 1);
  EXPECT_FLOAT_EQ(stores.Dat(1).Rec[1].Item[1].Avg, 21.0f);
}

// The closing at 00:00 of the 1st ends the month's last period, and its record goes into the
// new month's file, by its own time as every line does.
TEST_F(AcquisitionCycle, TheClosingAtMidnightOfTheFirstGoesIntoTheNewMonthsFile) {
  const auto recordTimes = [this](TDateTime month) {
    std::vector<std::string> times;
    for (const std::string& l : test::Lines(test::ReadFile(GetMonthFilePath(t.env, 1, month)))) {
      if (l.rfind("T,", 0) == 0) times.push_back(l.substr(2, 16));
    }
    return times;
  };
  const struct {
    TDateTime lastDay;
    TDateTime first;
    const char* lastClosing;
    const char* midnight;
  } cases[] = {
      {EncodeDate(2020, 11, 30), EncodeDate(2020, 12, 1), "2020/11/30 23:55", "2020/12/01 00:00"},
      {EncodeDate(2021, 12, 31), EncodeDate(2022, 1, 1), "2021/12/31 23:55", "2022/01/01 00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.midnight);
    t.clock.Set(c.lastDay + EncodeTime(23, 54, 58, 300));
    state = TAcquisitionState{};
    state.LastMinute = 54;
    while (t.env.Now() < c.first + EncodeTime(0, 0, 20, 0)) {
      if (DecodeDateTime(t.env.Now()).Second == 0) Reading(20);
      Second();
      t.clock.AdvanceSeconds(1);
    }
    EXPECT_EQ(recordTimes(c.lastDay), std::vector<std::string>{c.lastClosing});
    EXPECT_EQ(recordTimes(c.first), std::vector<std::string>{c.midnight});
    EXPECT_EQ(stores.Dat(1).Rec[1].Item[1].Valid, 1);  // the samples of 23:55 to 00:00
  }
}

TEST_F(AcquisitionCycle, ASettingsChangeDropsFreshValuesButKeepsSamples) {
  At(10, 1, 0);
  Reading(5);
  Second();
  stores.RoomEstChanged = 1;
  Second();
  EXPECT_EQ(stores.RoomEstChanged, 0);
  EXPECT_EQ(table.Cell[1][1].Valid, 0);
  EXPECT_EQ(state.Sum[1][1].Count, 1);
}

// The record lines of room 1's monthly file, stamp by stamp.
std::vector<std::string> MonthStamps(const TAppEnv& env) {
  std::vector<std::string> stamps;
  ForEachLine(test::ReadFile(GetMonthFilePath(env, 1, env.Now())), [&](std::string_view line) {
    if (line.starts_with("T,")) stamps.emplace_back(line.substr(2, 16));
  });
  return stamps;
}

// The PC sleeps (or its clock is put forward) past period boundaries: the samples taken before
// close once, into a record of the first boundary passed; the periods slept through get empty
// records in the ring and nothing in the files; the first period after waking holds only its own
// samples. A jump that lands in a boundary's minute closes nothing more.
TEST_F(AcquisitionCycle, AForwardJumpClosesTheSamplesBeforeItOnce) {
  const struct {
    int hour, minute, second;
    int empty;  // empty records between the jump's record and the running period
  } wakes[] = {{10, 3, 30, 0}, {10, 7, 30, 0}, {10, 33, 20, 5}, {11, 5, 20, 12}};
  for (const auto& w : wakes) {
    test::TestEnv fresh(EncodeDateTime(2020, 11, 13, 10, 1, 0));
    TStores s2;
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, s2.RoomEst[n]);
    s2.RoomEst[1].Use = kUseCultivating;
    EnsureFolders(fresh.env);
    TAcquisitionState st;
    TLiveValueTable tb;
    ClearCCMTable(tb);
    SetupCCMTable(tb, s2.RoomEst);
    TAcquisitionContext c{fresh.env, s2, st, tb, rx, sts};
    const auto at = [&](int h, int m, int sec) {
      fresh.clock.Set(EncodeDateTime(2020, 11, 13, h, m, sec, 400));
    };
    at(10, 1, 58);
    StoreCCMValue(tb, "InAirTemp", 20, 1, 0, 0);
    RunSecondStep(c);
    RunSecondStep(c);  // two samples of 20 before the jump
    at(w.hour, w.minute, w.second);
    StoreCCMValue(tb, "InAirTemp", 30, 1, 0, 0);
    RunSecondStep(c);
    const std::string name = std::to_string(w.hour) + ":" + std::to_string(w.minute);
    const TRoomDat& ring = s2.Dat(1);
    if (w.minute == 3) {  // no boundary passed: nothing closes
      EXPECT_EQ(ring.Rec[1].Time, 0) << name;
      continue;
    }
    const TRecDat& closed = ring.Rec[1 + w.empty];
    EXPECT_EQ(closed.Time, EncodeDateTime(2020, 11, 13, 10, 5, 0)) << name;
    EXPECT_EQ(closed.Item[1].Valid, 1) << name;
    EXPECT_EQ(closed.Item[1].Avg, 20.0f) << name;
    EXPECT_EQ(closed.Item[1].Max, 20.0f) << name;
    for (int r = 1; r <= w.empty; ++r) {
      EXPECT_EQ(ring.Rec[r].Item[1].Valid, 0) << name << " position " << r;
      EXPECT_DOUBLE_EQ(ring.Rec[r].Time, closed.Time + (w.empty + 1 - r) * 5 * kMinute) << name;
    }
    EXPECT_EQ(MonthStamps(fresh.env), std::vector<std::string>{"2020/11/13 10:05"}) << name;
    // The running period holds the one sample after waking.
    EXPECT_EQ(st.Sum[1][1].Count, 1) << name;
    EXPECT_EQ(st.Sum[1][1].Sum, 30) << name;
  }
}

// The clock is set back behind the newest record: no record for that period or an older one,
// no sample of those periods; the samples of the running period wait for its closing, and one
// log line tells when recording resumed.
TEST_F(AcquisitionCycle, ABackwardStepWritesNoPeriodTwice) {
  At(10, 4, 59);
  Reading(20);
  Second();
  At(10, 5, 0, 500);
  Second();  // closes 10:05 (one sample of 20), samples 20 for 10:10
  At(10, 7, 0);
  Reading(22);
  Second();  // 22 for 10:10
  // Back ten minutes, to 09:57.
  const struct { int h, m, s; } steps[] = {{9, 57, 1}, {10, 0, 0}, {10, 2, 0}, {10, 4, 59}};
  for (const auto& st : steps) {
    At(st.h, st.m, st.s, 500);
    Reading(99);  // heard while the clock stands in periods already written
    Second();
  }
  EXPECT_EQ(MonthStamps(t.env), std::vector<std::string>{"2020/11/13 10:05"});
  At(10, 5, 1, 500);
  Reading(24);
  Second();  // 24 for 10:10
  At(10, 10, 0, 500);
  Second();
  EXPECT_EQ(MonthStamps(t.env), (std::vector<std::string>{"2020/11/13 10:05", "2020/11/13 10:10"}));
  const TRecDat& rec = stores.Dat(1).Rec[1];
  EXPECT_EQ(rec.Item[1].Max, 24.0f);
  EXPECT_EQ(rec.Item[1].Min, 20.0f);  // 20, 22, 24: nothing of the 99s
  EXPECT_FLOAT_EQ(rec.Item[1].Avg, 22.0f);
  EXPECT_GT(stores.Dat(1).Rec[2].Time, 0);
  EXPECT_LT(stores.Dat(1).Rec[2].Time, rec.Time);
  const std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
  size_t count = 0;
  for (size_t p = log.find("時計が戻された"); p != std::string::npos;
       p = log.find("時計が戻された", p + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
}

// Restarted while the clock stands behind the newest records (set back): the load leaves them
// out, and the ring takes them back from the files once the clock has passed them again, so that
// it keeps one record per period as the files do.
TEST_F(AcquisitionCycle, ARestartWhileTheClockStandsBehindTheRecordsKeepsThemInTheRing) {
  const auto minutes = [this](int from, int to) {
    for (int m = from; m <= to; ++m) {
      At(10, m, 0, 500);
      Reading(20 + m);
      Second();
    }
  };
  minutes(1, 20);  // closes 10:05 to 10:20
  At(10, 6, 0);    // back fourteen minutes, and a new process
  state = TAcquisitionState{};
  ClearRoomRecords(stores.Dat(1));
  LoadRoomRecords(t.env, 1, stores.Dat(1), nullptr, &stores.Pending);
  ASSERT_EQ(FormatDateTime("hh:nn", stores.Dat(1).Rec[1].Time), "10:10");
  minutes(7, 25);
  const std::vector<std::string> stamps = MonthStamps(t.env);
  ASSERT_EQ(stamps,
            (std::vector<std::string>{"2020/11/13 10:05", "2020/11/13 10:10", "2020/11/13 10:15",
                                      "2020/11/13 10:20", "2020/11/13 10:25"}));
  const std::vector<std::string> lines =
      test::Lines(test::ReadFile(GetMonthFilePath(t.env, 1, t.env.Now())));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(FormatMonthRecordLine(stores.Dat(1).Rec[i]), lines[static_cast<size_t>(5 - i)]);
  }
}

// The PC sleeps while the clock stands behind the newest record (set back): the samples of the
// period after it, taken before the step, go into that period's record, which the jump passed;
// those of the periods written already go nowhere, and nothing into the running period.
TEST_F(AcquisitionCycle, ASleepWhileTheClockStandsBehindClosesTheNextPeriodOnce) {
  At(10, 9, 59, 500);
  Reading(20);
  Second();
  At(10, 10, 0, 500);
  Second();  // closes 10:10; samples 20 for 10:15
  At(10, 11, 0, 500);
  Reading(22);
  Second();           // 22 for 10:15
  At(10, 7, 0, 500);  // back four minutes
  Reading(24);
  Second();
  At(11, 2, 0, 500);  // asleep for 55 minutes
  Reading(30);
  Second();
  EXPECT_EQ(MonthStamps(t.env), (std::vector<std::string>{"2020/11/13 10:10", "2020/11/13 10:15"}));
  const TRoomDat& ring = stores.Dat(1);
  const TRecDat& next = ring.Rec[10];  // 10:15, then empty 10:20 to 11:00
  EXPECT_EQ(FormatDateTime("hh:nn", next.Time), "10:15");
  EXPECT_EQ(next.Item[1].Valid, 1);
  EXPECT_EQ(next.Item[1].Min, 20.0f);
  EXPECT_EQ(next.Item[1].Max, 22.0f);  // nothing of the 24 heard at 10:07
  EXPECT_EQ(ring.Rec[1].Item[1].Valid, 0);
  EXPECT_EQ(FormatDateTime("hh:nn", ring.Rec[1].Time), "11:00");
  EXPECT_EQ(state.Sum[1][1].Count, 1);  // the running period: the one sample after waking
  EXPECT_EQ(state.Sum[1][1].Sum, 30);
}

TEST_F(AcquisitionCycle, ShiftMovesEveryClosedRecordOnePlaceOlder) {
  auto store = NewRoomDat();
  for (int p = 0; p < kRingSize; ++p) store->Rec[p].Time = p;
  ShiftRecords(*store);
  EXPECT_EQ(store->Rec[0].Time, 0);
  EXPECT_EQ(store->Rec[1].Time, 1);
  EXPECT_EQ(store->Rec[2].Time, 1);
  EXPECT_EQ(store->Rec[kRingLast].Time, kRingLast - 1);
}

}  // namespace
}  // namespace velk
