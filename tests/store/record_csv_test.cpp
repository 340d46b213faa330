// SPDX-License-Identifier: MIT
#include "store/record_csv.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Reads the log file for the test environment's current time, the file the store writes its
// failures to.
std::string LogText(const test::TestEnv& t) {
  return test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
}

// A record at 09:05:30. Items 0 and 1 are valid and hold average, maximum and minimum in that
// order. Item 2 is invalid, and the remaining items stay zero from the brace initialisation, so
// they are invalid too.
TRecDat Example() {
  TRecDat r{};
  r.Time = EncodeDateTime(2020, 11, 13, 9, 5, 30);
  r.Item[0] = {1, 0.5f, 0.6f, 0.4f};
  r.Item[1] = {1, 23.6f, 24, 23.2f};
  r.Item[2] = {0, 50, 60, 40};  // not valid: written empty whatever it holds
  return r;
}

// Concatenates s n times; an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RecordCsv, TheHeaderOfTheDefaultItems) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  const std::string path = GetRecordCsvPath(t.env, 1);
  // Slot 1 maps to Room1.csv directly inside the application folder.
  EXPECT_EQ(path, t.folder.Path() + "Room1.csv");
  // A stale file already at that path; the check below shows CreateRecordCsv replaces it outright
  // rather than appending.
  test::WriteFile(path, "an older cultivation\r\n2020/01/01 00:00,\r\n");
  ASSERT_TRUE(CreateRecordCsv(t.env, 1, room));

  // Four header rows: the room name; per item a Japanese name, a quoted tag and a number; per item
  // the unit followed by upper and lower limit, 0 and 0 by default; then three columns per item
  // for average, maximum and minimum, plus one events column.
  const std::string want =
      ",栽培室1,\r\n"
      ",\"日射量\",\"InRadiation\",2,\"気温\",\"InAirTemp\",1,\"湿度\",\"InAirHumid\",1,"
      "\"CO2濃度\",\"InCO2Dens\",0,\"飽差\",\"InAirSatuDef.mIA\",3,\"結露温度\","
      "\"InAirDewTemp.mIA\",1,\"水蒸気量\",\"InAirHumidSH.mIA\",3,\"地温\",\"SoilTemp.mIA\",1,"
      "\"土壌水分\",\"SoilMoisture\",1,\"風速\",\"InWindSpeed.mIA\",2,\r\n"
      ",\"kW/㎡(MJ)\",0,0,\"℃\",0,0,\"％\",0,0,\"ppm\",0,0,\"g/kg\",0,0,\"℃\",0,0,\"g/kg\",0,0,"
      "\"℃\",0,0,\"%\",0,0,\"m/s\",0,0,\r\n" +
      ("," + Repeat("\"平均\",\"最大\",\"最小\",", 10) + "\"出来事\",\r\n");
  const std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes, Utf8ToCp932(want));  // code page 932, no mark, the old file gone
  // Decoding as CP932 gives back the UTF-8 text exactly, so every character of the header has a
  // CP932 form.
  EXPECT_EQ(DecodeText(bytes, TTextEncoding::Cp932), want);
}

TEST(RecordCsv, HeaderNumbersAndNamesAreWrittenAsTheyStand) {
  TRoomEst room;
  SetDefaultRoomEst(2, room);
  // A comma in the name is written with no quoting at all, as the first row ",東棟,北," shows.
  room.Name = "東棟,北";
  // Limits come out in their short form, upper then lower after each unit: 40 and 0, 0.5 and
  // -1.25, 12.3 and the default lower limit 0.
  room.Data[0].UpperLimit = 40;
  room.Data[0].LowerLimit = 0;
  room.Data[1].UpperLimit = 0.5;
  room.Data[1].LowerLimit = -1.25;
  room.Data[2].UpperLimit = 12.3;
  const std::string header = FormatRecordCsvHeader(room);
  EXPECT_EQ(header.substr(0, header.find("\r\n")), ",東棟,北,");
  EXPECT_NE(header.find("\r\n,\"kW/㎡(MJ)\",40,0,\"℃\",0.5,-1.25,\"％\",12.3,0,"),
            std::string::npos);
}

TEST(RecordCsv, RecordLines) {
  // A record with every item invalid, at 23:55.
  TRecDat none{};
  none.Time = EncodeDateTime(2020, 11, 13, 23, 55);
  struct Case {
    const char* name;
    TRecDat record;
    std::string memo;
    std::string want;
  };
  // Seconds are dropped, so 09:05:30 becomes 09:05. A float prints at 15 significant digits of its
  // double value: 0.6f shows as 0.600000023841858 while 0.5 stays exact. Each invalid item gives
  // three empty fields, and the memo is always quoted with its inner quotes left as they are.
  const Case cases[] = {
      {"two items valid", Example(), "",
       "2020/11/13 09:05,0.5,0.600000023841858,0.400000005960464,23.6000003814697,24,"
       "23.2000007629395,,,,,,,,,,,,,,,,,,,,,,,,,\"\",\r\n"},
      {"no item valid", none, "", "2020/11/13 23:55," + Repeat(",,,", 10) + "\"\",\r\n"},
      {"the day's events at 23:55", none, " 収穫日 定植日",
       "2020/11/13 23:55," + Repeat(",,,", 10) + "\" 収穫日 定植日\",\r\n"},
      {"a memo with a comma", none, "a, \"b\"",
       "2020/11/13 23:55," + Repeat(",,,", 10) + "\"a, \"b\"\",\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRecordCsvLine(c.memo, c.record), c.want) << c.name;
}

TEST(RecordCsv, AppendsGoToTheEndInTheFilesOwnEncoding) {
  // The line every case expects appended after the existing text, encoded in the file's own
  // encoding.
  const std::string line = FormatRecordCsvLine(" 定植日", Example());
  struct Case {
    const char* name;
    TTextEncoding encoding;
    std::string existing;  // UTF-8, encoded as the case says
    std::string want;      // the whole file afterwards, decoded
  };
  // An unended last line gets CRLF first, a bare CR gets only LF, and a bare LF is left alone. An
  // empty file, or one holding only a UTF-8 mark, ends up holding just the line in that encoding.
  const Case cases[] = {
      {"code page 932", TTextEncoding::Cp932, ",栽培室1,\r\n", ",栽培室1,\r\n" + line},
      {"UTF-8 mark", TTextEncoding::Utf8Bom, ",栽培室1,\r\n", ",栽培室1,\r\n" + line},
      {"UTF-16 mark", TTextEncoding::Utf16LeBom, ",栽培室1,\r\n", ",栽培室1,\r\n" + line},
      {"torn last line", TTextEncoding::Cp932, ",栽培室1", ",栽培室1\r\n" + line},
      {"torn after a mark", TTextEncoding::Utf16LeBom, ",", ",\r\n" + line},
      {"bare LF", TTextEncoding::Cp932, ",\"a\",\n", ",\"a\",\n" + line},
      {"bare CR", TTextEncoding::Cp932, ",\"a\",\r", ",\"a\",\r\n" + line},
      {"bare LF after a mark", TTextEncoding::Utf16BeBom, ",\"a\",\n", ",\"a\",\n" + line},
      {"bare CR after a mark", TTextEncoding::Utf8Bom, ",\"a\",\r", ",\"a\",\r\n" + line},
      {"empty file", TTextEncoding::Cp932, "", line},
      {"a mark alone", TTextEncoding::Utf8Bom, "", line},
  };
  // Each case gets a fresh folder, and the existing text is encoded as the case says before the
  // append.
  for (const Case& c : cases) {
    test::TestEnv t;
    ASSERT_TRUE(EnsureFolders(t.env));
    const std::string path = GetRecordCsvPath(t.env, 3);
    test::WriteFile(path, EncodeText(c.existing, c.encoding));
    ASSERT_TRUE(AppendRecordCsv(t.env, 3, " 定植日", Example())) << c.name;
    const std::string bytes = test::ReadFile(path);
    // Detection after the append still finds the original encoding, so the append neither adds,
    // drops nor changes a mark.
    EXPECT_EQ(DetectTextEncoding(bytes), c.encoding) << c.name;
    EXPECT_EQ(bytes, EncodeText(c.want, c.encoding)) << c.name;
    // A successful append logs nothing; the log file is not even created.
    EXPECT_FALSE(FileExists(GetLogFilePath(t.env, t.env.Now()))) << c.name;
  }
}

// The newest record line a file holds, whatever its encoding: the last line that is one.
TEST(RecordCsv, TheLastRecordTimeIsThatOfTheLastRecordLine) {
  const std::string header = FormatRecordCsvHeader(TRoomEst{});
  const std::string line = FormatRecordCsvLine(" 定植日", Example());  // 2020/11/13 09:05
  struct Case {
    const char* name;
    TTextEncoding encoding;
    std::string text;  // UTF-8, encoded as the case says
    TDateTime want;
  };
  const TDateTime at = EncodeDateTime(2020, 11, 13, 9, 5);
  const std::string memoLike = "2020/12/24 10:00,\"x\",";  // a line with a time but a memo's look
  // Header-only and empty files give 0. A line cut inside its time is passed over for the one
  // before it, and the memo-like line still counts because it is the last line that holds a time.
  const Case cases[] = {
      {"code page 932", TTextEncoding::Cp932, header + line, at},
      {"UTF-8 mark", TTextEncoding::Utf8Bom, header + line, at},
      {"UTF-16 mark", TTextEncoding::Utf16LeBom, header + line, at},
      {"UTF-16 big-endian", TTextEncoding::Utf16BeBom, header + line, at},
      {"header only", TTextEncoding::Cp932, header, 0},
      {"a torn line after it", TTextEncoding::Cp932, header + line + "2020/11/13 09:1", at},
      {"the last line counts", TTextEncoding::Cp932, header + line + memoLike + "\r\n",
       EncodeDateTime(2020, 12, 24, 10, 0)},
      {"empty", TTextEncoding::Cp932, "", 0},
  };
  for (const Case& c : cases) {
    test::TestEnv t;
    test::WriteFile(GetRecordCsvPath(t.env, 2), EncodeText(c.text, c.encoding));
    EXPECT_EQ(LastRecordCsvTime(t.env, 2), c.want) << c.name;
  }
  test::TestEnv t;
  EXPECT_EQ(LastRecordCsvTime(t.env, 2), 0);  // no file
  // A file longer than the tail read: the record line is still found at its end.
  test::WriteFile(GetRecordCsvPath(t.env, 2), header + Repeat(line, 1000));
  EXPECT_EQ(LastRecordCsvTime(t.env, 2), at);
}

TEST(RecordCsv, ALineTornAtAnyByteIsClosedByTheNextAppend) {
  TRoomEst room;
  SetDefaultRoomEst(2, room);
  TRecDat earlier = Example();
  // 5.0 / 1440 is five minutes as a fraction of a day, so earlier is 09:00:30 and next is
  // 09:10:30.
  earlier.Time -= 5.0 / 1440;
  const std::string head = FormatRecordCsvHeader(room) + FormatRecordCsvLine("", earlier);
  const std::string torn = FormatRecordCsvLine(" 定植日", Example());
  TRecDat next = Example();
  next.Time += 5.0 / 1440;
  // k runs over every byte count short of the whole CP932 line, from 0 (nothing of it written) to
  // a line missing only its last byte, which includes cuts inside a double-byte character.
  for (size_t k = 0; k < Utf8ToCp932(torn).size(); ++k) {
    SCOPED_TRACE("torn after " + std::to_string(k) + " bytes");
    test::TestEnv t;
    ASSERT_TRUE(EnsureFolders(t.env));
    const std::string path = GetRecordCsvPath(t.env, 2);
    const std::string before = Utf8ToCp932(head) + Utf8ToCp932(torn).substr(0, k);
    test::WriteFile(path, before);
    ASSERT_TRUE(AppendRecordCsv(t.env, 2, "", next));
    // What the append must add first: nothing after LF, LF after a lone CR, CRLF otherwise. At k
    // of 0 the text ends with the earlier line's CRLF, so nothing is added.
    const std::string closing = before.back() == '\n' ? "" : before.back() == '\r' ? "\n" : "\r\n";
    EXPECT_EQ(test::ReadFile(path), before + closing + Utf8ToCp932(FormatRecordCsvLine("", next)));
  }
}

TEST(RecordCsv, AMissingFileGetsTheRecordLineAlone) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  // Slot 4 has no file yet; the append still succeeds and writes the record line with no header.
  ASSERT_TRUE(AppendRecordCsv(t.env, 4, "", Example()));
  const std::string path = GetRecordCsvPath(t.env, 4);
  EXPECT_EQ(test::ReadFile(path), FormatRecordCsvLine("", Example()));
  // The failed read of the missing file is logged all the same, with the path followed by a comma.
  EXPECT_NE(LogText(t).find("DataAccess: 既存CSVファイル読込失敗: " + path + ","),
            std::string::npos);
}

TEST(RecordCsv, FailuresAreLoggedWithTheFileName) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  const std::string path = GetRecordCsvPath(t.env, 5);
  // A folder created at the CSV's own path, so opening it as a file fails for create and append
  // alike.
  ASSERT_TRUE(CreateFolders(path));  // a folder in the way of the file
  TRoomEst room;
  SetDefaultRoomEst(5, room);
  EXPECT_FALSE(CreateRecordCsv(t.env, 5, room));
  EXPECT_FALSE(AppendRecordCsv(t.env, 5, "", Example()));
  const std::string missing = t.folder.Path() + "no such folder/copy.csv";
  // Copying into a folder that does not exist fails, and its log line names both source and
  // destination joined by " to ".
  EXPECT_FALSE(CopyRecordCsv(t.env, 5, missing));
  const std::string log = LogText(t);
  EXPECT_NE(log.find("DataAccess: CSVファイル新規作成失敗: " + path + ","), std::string::npos);
  EXPECT_NE(log.find("DataAccess: 既存CSVファイル追記失敗: " + path + ","), std::string::npos);
  EXPECT_NE(log.find("DataAccess: CSVファイル移動（複写）失敗: " + path + " to " + missing + ","),
            std::string::npos);
  // Slot 0 has no file name; the path lookup throws instead of returning one.
  EXPECT_THROW(GetRecordCsvPath(t.env, 0), std::out_of_range);
}

TEST(RecordCsv, CopyReplacesTheDestinationAndKeepsTheSource) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  ASSERT_TRUE(CreateRecordCsv(t.env, 1, room));
  ASSERT_TRUE(AppendRecordCsv(t.env, 1, "", Example()));
  const std::string source = test::ReadFile(GetRecordCsvPath(t.env, 1));
  const std::string destination = t.folder.Path() + "2020年トマト.csv";
  // Longer than the source, so a copy that only overwrote the start would leave a tail behind.
  test::WriteFile(destination, "something longer than nothing at all, to be replaced");
  ASSERT_TRUE(CopyRecordCsv(t.env, 1, destination));
  EXPECT_EQ(test::ReadFile(destination), source);
  // The source is read again to show the copy leaves it in place and unchanged.
  EXPECT_EQ(test::ReadFile(GetRecordCsvPath(t.env, 1)), source);
}

}  // namespace
}  // namespace velk
