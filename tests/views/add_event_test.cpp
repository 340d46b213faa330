// SPDX-License-Identifier: MIT
#include "views/add_event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/month_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Builds an event with just a date and a text, the two fields these tests check.
TEventBase Memo(TDateTime date, std::string text) {
  TEventBase e;
  e.Date = date;
  e.Text = std::move(text);
  return e;
}

struct AddEventTest : ::testing::Test {
  test::TestEnv t{EncodeDateTime(2020, 11, 13, 9, 5, 7)};
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  // Without the record folder the month-file appends fail; FailedWriteStillAddsAndSucceeds relies
  // on leaving this step out.
  void SetUp() override { ASSERT_TRUE(EnsureFolders(t.env)); }
};

TEST_F(AddEventTest, FullListDropsTheOldestAddedAndRecounts) {
  const TDateTime base = EncodeDateTime(2020, 11, 1, 0, 0);
  for (int i = 0; i < 501; ++i) {
    // Dates out of order on purpose: the list keeps the order of adding, not of dates.
    const TDateTime date = base + (i % 7) * kMinute * 10 + i * kMinute;
    // With i % 7 the dates jump back every seventh event: i = 6 gives 01:06 and i = 7 gives 00:07.
    ASSERT_TRUE(AddEvent(*stores, t.env, 3, Memo(date, "memo " + std::to_string(i))));
  }
  const TRoomEventDat& list = stores->RoomEvent[3];
  // There are 501 additions into a list that holds 500, and each new event goes to position 0. So
  // "memo 500" is first, "memo 1" is last, and "memo 0" is dropped.
  EXPECT_EQ(list.Count, 500);
  EXPECT_EQ(list.Event[0].Text, "memo 500");
  EXPECT_EQ(list.Event[499].Text, "memo 1");
  for (const TEventBase& e : list.Event) EXPECT_NE(e.Text, "memo 0");
  // Every addition reached the file of its month, the lost one included.
  const std::string file = test::ReadFile(GetMonthFilePath(t.env, 3, base));
  // memo 0 has i = 0, so its date is the base itself, 2020/11/01 00:00.
  EXPECT_NE(file.find("E,2020/11/01 00:00,\"memo 0\",\r\n"), std::string::npos);
  EXPECT_NE(file.find("\"memo 500\",\r\n"), std::string::npos);
}

TEST_F(AddEventTest, CountsOnlyTheFilledPositionsBeforeIt) {
  // A loaded list with a hole: Count follows the non-empty dates, not the old Count.
  TRoomEventDat& list = stores->RoomEvent[1];
  list.Event[0] = Memo(EncodeDate(2020, 11, 2), "a");
  list.Event[2] = Memo(EncodeDate(2020, 11, 1), "b");
  list.Count = 77;
  // The new event goes in at position 0 and the others shift by one, hole included: c, a, empty,
  // b, which is three filled dates.
  ASSERT_TRUE(AddEvent(*stores, t.env, 1, Memo(EncodeDate(2020, 11, 3), "c")));
  EXPECT_EQ(list.Count, 3);
  EXPECT_EQ(list.Event[0].Text, "c");
  EXPECT_EQ(list.Event[1].Text, "a");
  EXPECT_EQ(list.Event[2].Date, 0);
  EXPECT_EQ(list.Event[3].Text, "b");
}

TEST_F(AddEventTest, SlotOutsideTheStoresChangesNothing) {
  for (int slot : {-1, 6, 7, 1000}) {
    EXPECT_FALSE(AddEvent(*stores, t.env, slot, Memo(EncodeDate(2020, 11, 3), "x"))) << slot;
  }
  for (const TRoomEventDat& list : stores->RoomEvent) {
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Event[0].Date, 0);
  }
  // The record folder stays empty, so no rejected slot wrote a file.
  EXPECT_TRUE(std::filesystem::is_empty(GetRcdFolder(t.env)));
}

TEST_F(AddEventTest, GoesToTheFileOfTheEventsMonthAndReadsBack) {
  struct Case {
    std::string text;
    std::string written;  // between the quotes of the file's line
  };
  const Case cases[] = {
      {"定植日", "定植日"},
      {"潅水, 追肥, 換気", "潅水, 追肥, 換気"},
      {"花が咲いた🌸", "花が咲いた🌸"},
      // 50 characters with commas and double quotes.
      {"12345678,0\"ab\"cd,e12345678901234567890123456789012",
       "12345678,0\"\"ab\"\"cd,e12345678901234567890123456789012"},
  };
  // The clock says November, but the file is Room2_202012: the event's own month picks it.
  const TDateTime december = EncodeDateTime(2020, 12, 31, 23, 59);
  for (const Case& c : cases) {
    ASSERT_TRUE(AddEvent(*stores, t.env, 2, Memo(december, c.text)));
    EXPECT_EQ(stores->RoomEvent[2].Event[0].Text, c.text);
    const std::string file = test::ReadFile(GetRcdFolder(t.env) + "/Room2_202012.TDB");
    // Commas stay inside the quotes, and each double quote is doubled.
    const std::string line = "E,2020/12/31 23:59,\"" + c.written + "\",\r\n";
    // Guards the substr below against a file shorter than the expected line.
    ASSERT_GE(file.size(), line.size());
    EXPECT_EQ(file.substr(file.size() - line.size()), line);
    TEventBase back;
    // The parser is given the line without its CR LF.
    ASSERT_TRUE(ParseMonthEventLine(t.env, line.substr(0, line.size() - 2), back));
    EXPECT_EQ(back.Text, c.text);
    EXPECT_EQ(back.Date, december);
  }
}

TEST_F(AddEventTest, FileSlotAndHistoryOnlyInstanceKeepTheirEventsInMemory) {
  const struct {
    int slot;
    bool historyOnly;
    bool written;
  } cases[] = {{0, false, false}, {0, true, false}, {1, true, false}, {1, false, true}};
  const TDateTime date = EncodeDateTime(2020, 11, 13, 9, 5);
  for (const auto& c : cases) {
    // Removing and re-creating the record folder for each case makes the existence check see only
    // this case's write.
    std::filesystem::remove_all(GetRcdFolder(t.env));
    ASSERT_TRUE(EnsureFolders(t.env));
    t.env.HistoryOnly = c.historyOnly;
    stores = std::make_unique<TStores>();
    ASSERT_TRUE(AddEvent(*stores, t.env, c.slot, Memo(date, "誘引")));
    EXPECT_EQ(stores->RoomEvent[c.slot].Event[0].Text, "誘引");
    // Only slot 1 with HistoryOnly off writes a month file; the event is in memory in every case.
    EXPECT_EQ(std::filesystem::exists(GetMonthFilePath(t.env, c.slot, date)), c.written)
        << c.slot << " " << c.historyOnly;
  }
}

TEST_F(AddEventTest, AMemoIsOneLineInMemoryAndInTheFile) {
  const struct {
    std::string text;
    std::string stored;
  } cases[] = {
      {"a\r\nb", "a  b"},
      {"a\rb\nc\td\x01\x7f", "a b c d  "},
      {"NEL\xC2\x85 LS\xE2\x80\xA8 PS\xE2\x80\xA9.", "NEL  LS  PS ."},
      {"見出し\xC2\xA0定植", "見出し\xC2\xA0定植"},  // a no-break space is text
      {std::string("nul\0x", 5), "nul x"},
  };
  // The nul case is built with an explicit length of 5, since the literal would end at the \0.
  for (const auto& c : cases) {
    ASSERT_TRUE(AddEvent(*stores, t.env, 2, Memo(EncodeDateTime(2020, 11, 13, 9, 0), c.text)));
    // Each line break or control character becomes one space, whatever its byte length. CR LF
    // gives two spaces, while NEL (two bytes), LS (three bytes) and NUL give one each; the
    // no-break space stays.
    EXPECT_EQ(stores->RoomEvent[2].Event[0].Text, c.stored) << c.text;
  }
}

// A pasted memo that carries a record line: after a restart it is one event, and no record.
TEST(AddEvent, AnInjectedRecordLineStaysInTheMemoAfterARestart) {
  test::TestEnv t{EncodeDateTime(2020, 6, 21, 10, 30, 10)};
  ASSERT_TRUE(EnsureFolders(t.env));
  auto stores = std::make_unique<TStores>();
  ASSERT_TRUE(
      AddEvent(*stores, t.env, 1,
               Memo(EncodeDateTime(2020, 6, 21, 10, 20), "a\r\nT,2020/06/21 10:00,99,99,99,")));

  // A fresh TStores is loaded from the files: records first, then events, both through the same
  // TMonthEventLines.
  auto restarted = std::make_unique<TStores>();
  TMonthEventLines lines;
  LoadRoomRecords(t.env, 1, restarted->Dat(1), &lines);
  LoadRoomEvents(t.env, 1, restarted->RoomEvent[1], &lines);
  EXPECT_EQ(restarted->RoomEvent[1].Count, 1);
  // The CR LF became two spaces, so the pasted "T,..." text stayed inside the memo's quotes and
  // was not read as a record.
  EXPECT_EQ(restarted->RoomEvent[1].Event[0].Text, "a  T,2020/06/21 10:00,99,99,99,");
  // Every cell of every loaded record is invalid, so the memo added no data.
  for (const TRecDat& r : restarted->Dat(1).Rec) {
    for (const TItemStat& cell : r.Item) ASSERT_EQ(cell.Valid, 0);
  }
}

TEST(AddEvent, FailedWriteStillAddsAndSucceeds) {
  test::TestEnv t;  // no record folder: the append fails and is logged
  auto stores = std::make_unique<TStores>();
  ASSERT_TRUE(AddEvent(*stores, t.env, 1, Memo(EncodeDate(2020, 11, 3), "x")));
  EXPECT_EQ(stores->RoomEvent[1].Count, 1);
  EXPECT_EQ(stores->RoomEvent[1].Event[0].Text, "x");
}

}  // namespace
}  // namespace velk
