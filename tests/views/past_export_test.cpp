// SPDX-License-Identifier: MIT
#include "views/past_export.h"

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "views/room_fill.h"

namespace velk {
namespace {

// Copies each line that ForEachLine yields into its own string, so the vector stays valid after
// the source text is gone.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

TEST(PastExport, TheWindowsRecordsOldestFirstAfterTheHeader) {
  auto store = NewRoomDat();
  const TRoomEventDat events;
  const double day = EncodeDate(2020, 11, 13);
  // Six days of five-minute records (288 a day), the newest closed one at 11/16 12:00.
  test::FillRing(*store, day + 3.5, 6 * 288);
  TRoomEst room;
  room.Name = "トマト棟";
  room.Data[1].Name = "気温";

  const auto week = Lines(FormatPastWindowCsv(room, *store, events, 1, day + 3));
  // The day window ending 11/16 00:00 holds 11/15 00:00 through 11/16 00:00, both ends included:
  // 288 + 1 records after four header lines.
  ASSERT_EQ(week.size(), 4u + 289u);
  EXPECT_EQ(week[0], ",トマト棟,");
  // Rec[0] is the live record and Rec[1] is 11/16 12:00; 144 more steps reach 11/16 00:00 and 288
  // more reach 11/15 00:00, the oldest line.
  EXPECT_EQ(week[4], FormatRecordCsvLine("", store->Rec[1 + 288 + 144]).substr(0, week[4].size()));
  EXPECT_EQ(week[4].substr(0, 16), "2020/11/15 00:00");
  EXPECT_EQ(week.back().substr(0, 16), "2020/11/16 00:00");

  // A 30-day window gives one daily line per date with data, 11/10 to 11/16.
  const auto month = Lines(FormatPastWindowCsv(room, *store, events, 30, day + 4));
  ASSERT_EQ(month.size(), 4u + 7u) << "the seven dates holding data";
  EXPECT_EQ(month[4].substr(0, 16), "2020/11/10 00:00");
  EXPECT_EQ(month.back().substr(0, 16), "2020/11/16 00:00");
}

TEST(PastExport, NoLiveRecordAndTheMemosOnTheLastLineOfTheirDate) {
  auto store = NewRoomDat();
  const double day = EncodeDate(2020, 11, 13);
  test::FillRing(*store, day + 0.5, 2 * 288);  // 11/11 12:05 to 11/13 12:00, live at 12:02
  TRoomEventDat events;
  // Two memos on 11/13, one on 11/12, and one on 11/14.
  events.Event[0] = {day + 15.0 / 24, "潅水", {}};
  events.Event[1] = {day + 8.5 / 24, "定植日", {}};
  events.Event[2] = {day - 1 + 10.0 / 24, "開花日", {}};
  events.Event[3] = {day + 1 + 1.0 / 24, "翌日", {}};  // after every window below
  TRoomEst room;

  const auto today = Lines(FormatPastWindowCsv(room, *store, events, 1, day + 1));
  ASSERT_EQ(today.size(), 4u + 145u) << "00:00 to 12:00, without the live record of 12:02";
  // Both 11/13 memos join the last record of that date, each after a space, in array order rather
  // than time order.
  EXPECT_EQ(today.back(), Lines(FormatRecordCsvLine(" 潅水 定植日", store->Rec[1]))[0]);
  for (size_t i = 4; i + 1 < today.size(); ++i) {
    EXPECT_EQ(today[i].find("定植日"), std::string::npos) << i;
  }

  const auto week = Lines(FormatPastWindowCsv(room, *store, events, 7, day + 1));
  ASSERT_EQ(week.size(), 4u + 2u * 288u);
  // Rec[k] sits at index 4 + 576 - k, so Rec[1] is the last line and Rec[146] is the one 145 lines
  // before it.
  EXPECT_EQ(week[4 + 576 - 146], Lines(FormatRecordCsvLine(" 開花日", store->Rec[146]))[0])
      << "11/12 23:55, the last record of its date";
  EXPECT_EQ(week.back().substr(0, 16), "2020/11/13 12:00");

  const auto month = Lines(FormatPastWindowCsv(room, *store, events, 30, day + 1));
  ASSERT_EQ(month.size(), 4u + 3u);
  // Day[2] to Day[0] are 11/11 to 11/13, oldest first; 11/11 has no memo.
  EXPECT_EQ(month[4], Lines(FormatRecordCsvLine("", store->Day[2]))[0]);
  EXPECT_EQ(month[5], Lines(FormatRecordCsvLine(" 開花日", store->Day[1]))[0]);
  EXPECT_EQ(month[6], Lines(FormatRecordCsvLine(" 潅水 定植日", store->Day[0]))[0]);
}

TEST(PastExport, SavedInCodePage932WithCrLfAndFailuresLogged) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  auto store = NewRoomDat();
  const TRoomEventDat events;
  test::FillRing(*store, EncodeDate(2020, 11, 13) + 0.5, 300);
  TRoomEst room;
  room.Name = "トマト棟";
  const std::string path = t.folder.Path() + "week.csv";
  ASSERT_TRUE(SavePastWindowCsv(t.env, path, room, *store, events, 1, EncodeDate(2020, 11, 14)));
  const std::string bytes = test::ReadFile(path);
  std::string text;
  ASSERT_TRUE(Cp932ToUtf8(bytes, text));
  // The saved file decodes back to exactly the formatted text.
  EXPECT_EQ(text, FormatPastWindowCsv(room, *store, events, 1, EncodeDate(2020, 11, 14)));
  // The first newline is preceded by a carriage return.
  EXPECT_EQ(bytes.find("\r\n"), bytes.find('\n') - 1);

  // A path under a folder that does not exist fails, and the log records it with the PastStatus
  // prefix.
  EXPECT_FALSE(SavePastWindowCsv(t.env, t.folder.Path() + "missing/x.csv", room, *store, events, 1,
                                 EncodeDate(2020, 11, 14)));
  EXPECT_NE(test::ReadFile(GetLogFilePath(t.env, t.env.Now())).find("PastStatus: CSV保存失敗: "),
            std::string::npos);
}

}  // namespace
}  // namespace velk
