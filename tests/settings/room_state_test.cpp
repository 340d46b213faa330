// SPDX-License-Identifier: MIT
#include "settings/room_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "acquisition/acquisition_cycle.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_csv.h"
#include "store/record_ring.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "views/past_chart.h"

namespace velk {
namespace {

using S = TStateStep;

// For each room state and button the list of steps to run, in order. From cultivating, NotUse runs
// the whole end of cultivation before retiring; an unknown state such as 7 acts like no use for
// Sleep and asks nothing for NotUse.
TEST(StateSteps, EachButtonAsksWhatTheRoomsStateNeeds) {
  struct Case {
    int32_t use;
    TStateButton button;
    std::vector<S> steps;
  };
  const Case cases[] = {
      {kUseNone, TStateButton::Begin, {S::ConfirmBegin, S::BeginCultivation}},
      {kUsePaused, TStateButton::Begin, {S::ConfirmBegin, S::BeginCultivation}},
      {kUseCultivating, TStateButton::Begin, {S::ConfirmBegin, S::BeginCultivation}},
      {kUseCultivating, TStateButton::Sleep, {S::ConfirmEnd, S::ChooseCopyPath, S::EndCultivation}},
      {kUseNone, TStateButton::Sleep, {S::StartManagement}},
      {7, TStateButton::Sleep, {S::StartManagement}},
      {kUsePaused, TStateButton::Sleep, {}},  // already paused: no second 管理開始
      {kUseCultivating,
       TStateButton::NotUse,
       {S::ConfirmEnd, S::ChooseCopyPath, S::EndCultivation, S::ConfirmRetire, S::EndManagement}},
      {kUsePaused, TStateButton::NotUse, {S::ConfirmRetire, S::EndManagement}},
      {kUseNone, TStateButton::NotUse, {}},
      {7, TStateButton::NotUse, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateSteps(c.use, c.button), c.steps)
        << "use " << c.use << " button " << static_cast<int>(c.button);
  }
}

TEST(StateSteps, QuestionsCarryTheRoomNumberOnTheirOwnLine) {
  EXPECT_EQ(StateQuestion(3, S::ConfirmBegin), "部屋No.3\n今日から栽培開始でよろしいですか？");
  EXPECT_EQ(StateQuestion(1, S::ConfirmEnd), "部屋No.1\n今日で栽培終了でよろしいですか？");
  EXPECT_EQ(StateQuestion(5, S::ConfirmRetire),
            "部屋No.5\nこの棟を管理対象から外してよろしいですか？");
  // EndManagement has no question of its own and throws invalid_argument when asked for one.
  EXPECT_THROW(StateQuestion(1, S::EndManagement), std::invalid_argument);
}

// Numbers 0 to 20 are their own list position and any other gives -1; ListNumber takes a position
// from 0 to 20 and otherwise keeps the number it had, so 30 survives -1 and 4 survives 21.
TEST(ListPositions, PositionIsTheNumberAndANumberTheListLacksSurvivesAnApply) {
  struct Case {
    int16_t number;
    int position;
  };
  for (const Case c : {Case{0, 0}, Case{7, 7}, Case{20, 20}, Case{21, -1}, Case{-1, -1}}) {
    EXPECT_EQ(ListPosition(c.number), c.position) << c.number;
    EXPECT_EQ(ListNumber(ListPosition(c.number), c.number), c.number) << c.number;
  }
  EXPECT_EQ(ListNumber(5, 30), 5);
  EXPECT_EQ(ListNumber(-1, 30), 30);
  EXPECT_EQ(ListNumber(21, 4), 4);
}

class RoomState : public ::testing::Test {
 protected:
  // The clock stands at 2021/04/06 14:25:33, and every room slot starts from its default settings.
  RoomState() : t(EncodeDateTime(2021, 4, 6, 14, 25, 33)) {
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, stores->RoomEst[n]);
  }
  std::string LogText() { return test::ReadFile(GetLogFilePath(t.env, t.env.Now())); }
  // EXPECT rather than ASSERT, so a failed read marks the test failed and the caller still gets
  // the default-built settings.
  TRoomEst ReadBack(int room) {
    TRoomEst r;
    EXPECT_TRUE(ReadRoomEst(t.env, room, r));
    return r;
  }

  test::TestEnv t;
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
};

TEST_F(RoomState, EachChangeSetsTheStateSavesTheRoomWithItsEditsAndRecordsItsEvent) {
  struct Case {
    const char* name;
    int32_t before;
    std::function<void(TStores&, const TAppEnv&, const TRoomEdits&)> change;
    int32_t after;
    const char* event;
  };
  const std::string copy = t.folder.Path() + "copy.csv";
  const Case cases[] = {
      {"begin", kUseNone,
       [](TStores& s, const TAppEnv& e, const TRoomEdits& ed) { BeginCultivation(s, e, 3, ed); },
       kUseCultivating, "栽培開始"},
      {"end", kUseCultivating,
       [&](TStores& s, const TAppEnv& e, const TRoomEdits& ed) {
         EndCultivation(s, e, 3, ed, copy);
       },
       kUsePaused, "栽培終了"},
      {"manage", kUseNone,
       [](TStores& s, const TAppEnv& e, const TRoomEdits& ed) { StartManagement(s, e, 3, ed); },
       kUsePaused, "管理開始"},
      {"retire", kUsePaused,
       [](TStores& s, const TAppEnv& e, const TRoomEdits& ed) { EndManagement(s, e, 3, ed); },
       kUseNone, "管理終了"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh stores for each case, so room 3's event count starts from zero.
    stores = std::make_unique<TStores>();
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, stores->RoomEst[n]);
    TRoomEst& room = stores->RoomEst[3];
    room.Use = c.before;
    room.BeginDate = EncodeDate(2021, 1, 10);
    // Cleared so the check below shows that the change itself set the flag.
    stores->RoomEstChanged = 0;

    // The edits carry name, room 4, region 2 and order 9, and must be saved with the state.
    c.change(*stores, t.env, TRoomEdits{"東ハウス", 4, 2, 9});

    EXPECT_EQ(room.Use, c.after);
    EXPECT_EQ(room.Name, "東ハウス");
    EXPECT_EQ(room.Room, 4);
    EXPECT_EQ(room.Region, 2);
    EXPECT_EQ(room.Order, 9);
    EXPECT_EQ(stores->RoomEstChanged, 1);
    const TRoomEst saved = ReadBack(3);
    EXPECT_EQ(saved.Use, c.after);
    EXPECT_EQ(saved.Name, "東ハウス");
    EXPECT_EQ(saved.Room, 4);
    // The file keeps the same begin date as memory.
    EXPECT_EQ(saved.BeginDate, room.BeginDate);

    const TRoomEventDat& events = stores->RoomEvent[3];
    EXPECT_EQ(events.Count, 1);
    EXPECT_EQ(events.Event[0].Text, c.event);
    EXPECT_EQ(events.Event[0].Date, t.env.Now());
    // The event text also goes into room 3's month file for the current date.
    EXPECT_NE(test::ReadFile(GetMonthFilePath(t.env, 3, t.env.Now())).find(c.event),
              std::string::npos);
    // No other room gets an event.
    for (int other = 0; other < kRoomSlots; ++other) {
      if (other != 3) {
        EXPECT_EQ(stores->RoomEvent[other].Count, 0) << other;
      }
    }
  }
}

TEST_F(RoomState, BeginningStartsTodayWithANewRecordFileInPlaceOfTheOldOne) {
  const std::string csv = GetRecordCsvPath(t.env, 3);
  test::WriteFile(csv, "old lines\r\n");
  // Begin replaces the old record file with a file holding only the header, in code page 932.
  BeginCultivation(*stores, t.env, 3, RoomEditsOf(stores->RoomEst[3]));
  // The begin date is the clock's date without its time.
  EXPECT_EQ(stores->RoomEst[3].BeginDate, EncodeDate(2021, 4, 6));
  EXPECT_EQ(ReadBack(3).BeginDate, EncodeDate(2021, 4, 6));
  EXPECT_EQ(test::ReadFile(csv), Utf8ToCp932(FormatRecordCsvHeader(stores->RoomEst[3])));
}

TEST_F(RoomState, EndingCopiesTheRecordFileAndAFailedCopyIsLoggedWhileTheChangeStands) {
  BeginCultivation(*stores, t.env, 2, RoomEditsOf(stores->RoomEst[2]));
  const std::string csv = GetRecordCsvPath(t.env, 2);
  const std::string copy = t.folder.Path() + "harvest.csv";
  EndCultivation(*stores, t.env, 2, RoomEditsOf(stores->RoomEst[2]), copy);
  // The copy matches the record file byte for byte.
  EXPECT_EQ(test::ReadFile(copy), test::ReadFile(csv));
  EXPECT_TRUE(FileExists(csv));  // the room's own file stays

  BeginCultivation(*stores, t.env, 2, RoomEditsOf(stores->RoomEst[2]));
  const std::string nowhere = t.folder.Path() + "no/such/folder/x.csv";
  // The copy target lies under folders that do not exist, so the copy fails: the log line names
  // both paths, yet the room is still paused and the event is recorded.
  EndCultivation(*stores, t.env, 2, RoomEditsOf(stores->RoomEst[2]), nowhere);
  EXPECT_NE(LogText().find("DataAccess: CSVファイル移動（複写）失敗: " + csv + " to " + nowhere),
            std::string::npos);
  EXPECT_EQ(stores->RoomEst[2].Use, kUsePaused);
  EXPECT_EQ(ReadBack(2).Use, kUsePaused);
  EXPECT_EQ(stores->RoomEvent[2].Event[0].Text, "栽培終了");
}

// Room 2 out of use from an evening to the next afternoon: the closings it missed become empty
// records when it is back, so that position k holds the record closed k - 1 periods before the
// newest one, and the past chart, which picks records by position, finds the earlier day.
TEST_F(RoomState, ARoomBackInUseKeepsPositionAsAgeAndThePastChartFindsTheDayBefore) {
  constexpr int room = 2;
  TRoomDat& store = stores->Dat(room);
  // Closed a second after each boundary, from 08/09 00:00 to 08/10 19:05.
  const TDateTime first = EncodeDateTime(2026, 8, 9, 0, 0, 1);
  // 288 five-minute records make a day; 230 more run from 00:00 to 19:05, since 229 × 5 minutes is
  // 19 hours 5 minutes.
  const int loaded = 288 + 230;
  for (int i = 0; i < loaded; ++i) {
    // The loop fills from the far end, so the oldest record sits at 518 and the newest at 1.
    TRecDat& rec = store.Rec[loaded - i];
    rec.Time = first + i * kPeriodDays;
    rec.Item[kAirTemperature] = TItemStat{1, 20.5f, 21, 20};
  }
  ASSERT_EQ(FormatDateTime(kFmtRecordTime, store.Rec[1].Time), "2026/08/10 19:05");
  store.FirstTime = first;
  store.LastTime = store.Rec[1].Time;
  stores->RoomEst[room].Use = kUsePaused;

  TAcquisitionState state;
  const auto closeAt = [&](TDateTime at, bool sampled) {
    t.clock.Set(at);
    // 300 samples averaging 22.0, so the close produces a valid record.
    if (sampled) state.Sum[room][kAirTemperature] = TCCMSum{1, 22.0 * 300, 23, 21, 300};
    CloseFiveMinuteRecord(t.env, *stores, state);
  };
  t.clock.Set(EncodeDateTime(2026, 8, 10, 19, 6, 10));
  // Taken out of use at 19:06:10, just after the 19:05 record.
  EndManagement(*stores, t.env, room, RoomEditsOf(stores->RoomEst[room]));
  const TDateTime back = EncodeDateTime(2026, 8, 11, 16, 39, 0);
  // Closes every period from 19:10 on 08/10 up to 16:39 on 08/11, none with a sample.
  for (TDateTime at = EncodeDateTime(2026, 8, 10, 19, 10, 0, 500); at < back; at += kPeriodDays) {
    closeAt(at, false);
  }
  t.clock.Set(back);
  StartManagement(*stores, t.env, room, RoomEditsOf(stores->RoomEst[room]));
  closeAt(EncodeDateTime(2026, 8, 11, 16, 40, 0, 500), true);
  closeAt(EncodeDateTime(2026, 8, 11, 16, 45, 0, 500), true);

  // Period index: whole five-minute slots since the clock's epoch.
  const auto period = [](TDateTime at) { return ToMilliseconds(at) / 300'000; };
  ASSERT_EQ(FormatDateTime(kFmtRecordTime, store.Rec[1].Time), "2026/08/11 16:45");
  // From 19:10 to 16:35 is 21 hours 25 minutes, 258 periods (12 × 21 + 6), plus the 16:40 and
  // 16:45 records and the 518 loaded.
  const int through = 2 + 12 * 21 + 6 + loaded;  // the two new, the missed, the loaded
  for (int k = 1; k <= through; ++k) {
    // Each position must be exactly one period older than the one before it, with no gap and no
    // duplicate.
    ASSERT_EQ(period(store.Rec[k].Time), period(store.Rec[1].Time) - (k - 1)) << "position " << k;
  }
  // Position 3 is 16:35, while the room was out of use, so it holds no valid value.
  EXPECT_EQ(store.Rec[3].Item[kAirTemperature].Valid, 0);  // 16:35, out of use
  EXPECT_EQ(store.Rec[through].Time, first);

  // 08/10 in the one-day chart: its 230 records (00:00 to 19:05) and nothing else.
  TPastChecks checks;
  checks.Item[kAirTemperature] = true;
  TPastChart chart;
  // One day ending 2026/08/11 shows 08/10 and must pick the 230 loaded averages for that date.
  BuildPastChart(store, checks, 1, EncodeDate(2026, 8, 11), chart);
  int points = 0;
  for (double y : chart.Series[kSerAvg].Y) points += std::isnan(y) ? 0 : 1;
  EXPECT_EQ(points, 230);
}

TEST_F(RoomState, ANameWithLineBreaksOrOfThreeHundredCharactersIsStoredAsOneValue) {
  // A name with CR and LF around text that looks like keys and a section, 300 ASCII characters,
  // and 300 copies of "棟".
  for (const std::string& name :
       {std::string("A棟\r\nUse=2\n[growth]\rBeginDate=2000/01/01"), std::string(300, 'x'), [] {
          std::string s;
          for (int i = 0; i < 300; ++i) s += "棟";
          return s;
        }()}) {
    StartManagement(*stores, t.env, 1, TRoomEdits{name, 1, 0, 0});
    std::string expected = name;
    // Each CR and LF byte becomes a space, so the length does not change.
    for (char& c : expected) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    EXPECT_EQ(stores->RoomEst[1].Name, expected);
    const TRoomEst saved = ReadBack(1);
    EXPECT_EQ(saved.Name, expected);
    // Still paused with no begin date: neither the "Use=2" nor the "BeginDate" line in the name
    // was read back as a key.
    EXPECT_EQ(saved.Use, kUsePaused);  // no key slipped in through the name
    EXPECT_EQ(saved.BeginDate, 0.0);
  }
}

TEST_F(RoomState, TakingControlsKeepsNumbersTheListsCannotShowAndRejectsOtherRooms) {
  // 35 lies beyond list positions 0 to 20, and taking the controls must keep it.
  stores->RoomEst[4].Room = 35;
  TakeRoomEst(*stores, 4, RoomEditsOf(stores->RoomEst[4]));
  EXPECT_EQ(stores->RoomEst[4].Room, 35);
  for (int bad : {0, 6, -1}) {
    // Slots 0, 6 and -1 throw out_of_range both when taking controls and when beginning
    // cultivation.
    EXPECT_THROW(TakeRoomEst(*stores, bad, TRoomEdits{}), std::out_of_range);
    EXPECT_THROW(BeginCultivation(*stores, t.env, bad, TRoomEdits{}), std::out_of_range);
  }
  // The refused calls left no event on slot 0.
  EXPECT_EQ(stores->RoomEvent[0].Count, 0);
}

}  // namespace
}  // namespace velk
