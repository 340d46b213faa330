// SPDX-License-Identifier: MIT
#include "export/line_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "base/date_time.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

// Local times are read in the zone of the farm; the test fixes it and puts it back.
struct TokyoZone {
  // Keeps the caller's TZ so the destructor can put it back.
  std::string old;
  bool had = false;
  TokyoZone() {
    if (const char* tz = std::getenv("TZ")) {
      old = tz;
      had = true;
    }
    // 1 overwrites any TZ already set; tzset makes local-time functions use it.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
  ~TokyoZone() {
    if (had) {
      setenv("TZ", old.c_str(), 1);
    } else {
      // TZ was unset before, so it is removed again rather than left as Tokyo.
      unsetenv("TZ");
    }
    tzset();
  }
};

TEST(LineProtocolTest, EscapingTable) {
  struct Case {
    const char* in;
    const char* tag;
    const char* field;
  };
  // In tags, space, comma and equals are escaped, and a backslash before a comma or at the end
  // becomes "/". In field strings, only quotes and backslashes are escaped. CR and LF become
  // spaces in both.
  const Case cases[] = {
      {"栽培室1", "栽培室1", "栽培室1"},
      {"a b", "a\\ b", "a b"},
      {"a,b=c", "a\\,b\\=c", "a,b=c"},
      {"say \"hi\"", "say\\ \"hi\"", "say \\\"hi\\\""},
      {"C:\\x", "C:\\x", "C:\\\\x"},
      // A backslash that would escape the next character, or the separator after the value.
      {"a\\,b", "a/\\,b", "a\\\\,b"},
      {"end\\", "end/", "end\\\\"},
      {"two\r\nlines", "two\\ \\ lines", "two  lines"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeTag(c.in), c.tag) << c.in;
    EXPECT_EQ(EscapeFieldString(c.in), c.field) << c.in;
  }
  // The measurement escapes space and comma but keeps "=".
  EXPECT_EQ(EscapeMeasurement("a b,c=d"), "a\\ b\\,c=d");
}

TEST(LineProtocolTest, TimestampIsTheRecordsMinuteInUtc) {
  TokyoZone zone;
  // 09:05 in Tokyo is 00:05 UTC; the seconds of the closing are dropped like in the files.
  EXPECT_EQ(ExportTimestamp(EncodeDateTime(2020, 11, 13, 9, 5, 0, 400)), 1605225900);
  EXPECT_EQ(ExportTimestamp(EncodeDateTime(2020, 11, 13, 9, 5, 59)), 1605225900);
  EXPECT_EQ(ExportTimestamp(EncodeDateTime(2020, 11, 13, 9, 0)), 1605225600);
}

TEST(LineProtocolTest, RecordGivesOneLinePerValidItem) {
  TokyoZone zone;
  TRoomEst room;
  SetDefaultRoomEst(2, room);
  room.Name = "東 棟,A=1";
  room.Data[3].Unit = "";  // an empty tag value leaves the tag out
  TRecDat rec{};
  rec.Time = EncodeDateTime(2020, 11, 13, 9, 5, 0, 400);
  // Items 1 and 3 give lines. Item 4 has a zero first value and item 5 a NaN average, and neither
  // gives a line, hence 2.
  rec.Item[1] = {1, 23.6f, 24.1f, 23.2f};
  rec.Item[3] = {1, 412.f, 430.f, 400.f};
  rec.Item[4] = {0, 1.f, 1.f, 1.f};
  rec.Item[5] = {1, std::numeric_limits<float>::quiet_NaN(), 1.f, 1.f};
  std::string out;
  EXPECT_EQ(AppendRecordLines(out, "farm pc", 2, room, rec), 2);
  EXPECT_EQ(
      out,
      "uecs,room=2,room_name=東\\ 棟\\,A\\=1,site=farm\\ pc,key=air_temperature,item=気温,unit=℃ "
      "avg=23.6,max=24.1,min=23.2 1605225900\n"
      "uecs,room=2,room_name=東\\ 棟\\,A\\=1,site=farm\\ pc,key=co2,item=CO2濃度 "
      "avg=412,max=430,min=400 1605225900\n");
  rec.Time = 0;
  // A zero time gives no lines and returns 0.
  EXPECT_EQ(AppendRecordLines(out, "x", 2, room, rec), 0);
}

TEST(LineProtocolTest, EventLineAndParseRoundTrip) {
  TokyoZone zone;
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  room.Name = "A \"棟\"";
  TEventBase e;
  e.Date = EncodeDateTime(2020, 11, 13, 9, 12);
  // The comma, quotes, equals sign and backslash must come back unchanged through escaping and
  // parsing.
  e.Text = "定植日, \"株間\"=30cm \\ 追肥";
  std::string out;
  ASSERT_TRUE(AppendEventLine(out, "site", 1, room, e));
  ASSERT_EQ(out.back(), '\n');
  TLineProtocolPoint p;
  ASSERT_TRUE(ParseLineProtocol(std::string_view(out).substr(0, out.size() - 1), p));
  EXPECT_EQ(p.Measurement, "uecs_event");
  EXPECT_EQ(p.Tags["room"], "1");
  EXPECT_EQ(p.Tags["room_name"], room.Name);
  EXPECT_EQ(p.Tags["site"], "site");
  EXPECT_EQ(p.Fields["text"], e.Text);
  // 09:12 in Tokyo is 1605226320.
  EXPECT_EQ(p.Timestamp, 1605226320);
  // Events of the same minute: the minute, then one second further each (at most 59).
  for (const auto& [sequence, timestamp] :
       {std::pair{1, 1605226321}, std::pair{2, 1605226322}, std::pair{75, 1605226379}}) {
    out.clear();
    ASSERT_TRUE(AppendEventLine(out, "site", 1, room, e, sequence));
    ASSERT_TRUE(ParseLineProtocol(std::string_view(out).substr(0, out.size() - 1), p));
    EXPECT_EQ(p.Timestamp, timestamp) << sequence;
  }
  e.Date = 0;
  EXPECT_FALSE(AppendEventLine(out, "site", 1, room, e));
}

TEST(LineProtocolTest, ParserRejectsMalformedLines) {
  // Among them are an empty tag value or key, an unclosed quote, a non-numeric timestamp, a
  // trailing space, and a missing measurement.
  const char* bad[] = {
      "",           "m",         "m,t=1",  "m f",      "m f=",     "m,t= f=1",
      "m f=\"open", "m f=1 12x", "m f=1 ", ",t=1 f=1", "m,=1 f=1",
  };
  TLineProtocolPoint p;
  for (const char* line : bad) EXPECT_FALSE(ParseLineProtocol(line, p)) << line;
  // Escapes in tag keys and values are undone, and quotes around string fields are removed.
  ASSERT_TRUE(ParseLineProtocol("m,a\\ b=c\\,d f=1.5,g=\"x y\"", p));
  EXPECT_EQ(p.Tags["a b"], "c,d");
  EXPECT_EQ(p.Fields["f"], "1.5");
  EXPECT_EQ(p.Fields["g"], "x y");
  EXPECT_FALSE(p.HasTimestamp);
}

}  // namespace
}  // namespace velk
