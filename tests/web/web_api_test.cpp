// SPDX-License-Identifier: MIT
#include "web/web_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "settings/settings_files.h"
#include "web/web_time.h"

namespace velk {
namespace {

// Every slot starts from its defaults. Slot 1 is then in cultivation, with a quote in its name and
// air temperature at one decimal with limits 10 to 30. The context points at this fixture's stores
// and status, and Now is 30 s past kNewest.
struct WebApiTest : ::testing::Test {
  WebApiTest() {
    for (int slot = 0; slot < kRoomSlots; ++slot) SetDefaultRoomEst(slot, stores->RoomEst[slot]);
    stores->RoomEst[1].Use = kUseCultivating;
    stores->RoomEst[1].Name = "トマト\"A\"";
    stores->RoomEst[1].Data[kAirTemperature].Dec = 1;
    stores->RoomEst[1].Data[kAirTemperature].UpperLimit = 30;
    stores->RoomEst[1].Data[kAirTemperature].LowerLimit = 10;
    context.Stores = stores.get();
    context.Status = &status;
    context.Now = kNewest + 30 * kSecond;
    status.NetActive = 1;
    // Position k: the record of kNewest − 5 (k − 1) minutes; air temperature 20 + k / 10.
    TRoomDat& dat = stores->Dat(1);
    dat.Rec[0].Time = context.Now;
    dat.Rec[0].Item[kAirTemperature] = {1, 31.25f, 31.25f, 31.25f};
    for (int k = 1; k <= 400; ++k) {
      TRecDat& r = dat.Rec[k];
      r.Time = kNewest - (k - 1) * 5 * kMinute;
      const float v = 20 + k / 10.0f;
      r.Item[kAirTemperature] = {1, v, v + 1, v - 1};
    }
    // Position 3 (08:50) is invalid: it must appear as null in JSON and as empty cells in CSV.
    dat.Rec[3].Item[kAirTemperature].Valid = 0;
    stores->RoomInfo[1].LastDate = kNewest;
    // The oldest filled position, 400, lies 399 × 5 minutes before kNewest.
    stores->RoomInfo[1].StartDate = kNewest - 399 * 5 * kMinute;
  }

  // Builds a GET request and runs it straight through HandleApiRequest with the fixture's context
  // and cache, with no socket involved.
  TWebResponse Get(const std::string& path, const std::string& query) {
    TWebRequest r;
    r.Method = "GET";
    r.Path = path;
    r.Query = query;
    return HandleApiRequest(r, context, cache);
  }

  // 2020-11-13 09:00. It is declared first so it is initialized before the constructor body reads
  // it.
  const TDateTime kNewest = EncodeDateTime(2020, 11, 13, 9, 0);
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  TSystemSts status;
  TWebContext context;
  TNowStatusCache cache;
};

// A date-only "to" covers that whole day. So 2020-10-13 to 2020-11-13T00:00 spans 31 days and
// passes, while "to=2020-11-13" spans 32 days and fails. A missing or unreadable date, or "to"
// before "from", gives 400. So does a room outside 1..5. An unused room, an unknown path or a
// trailing slash gives 404.
TEST_F(WebApiTest, StatusesOfTheApi) {
  struct Case {
    const char* path;
    const char* query;
    int status;
  } cases[] = {
      {"/api/v1/rooms", "", 200},
      {"/api/v1/now", "room=1", 200},
      {"/api/v1/events", "room=1", 200},
      {"/api/v1/records", "room=1&from=2020-11-12&to=2020-11-13", 200},
      {"/api/v1/records.csv", "room=1&from=2020-11-12&to=2020-11-13", 200},
      {"/api/v1/records", "room=1&from=2020-10-14&to=2020-11-13T00:00", 200},  // 30 days
      {"/api/v1/records", "room=1&from=2020-10-13&to=2020-11-13T00:00", 200},  // 31 days
      {"/api/v1/records", "room=1&from=2020-10-13&to=2020-11-13", 400},        // 32 days
      {"/api/v1/records", "room=1&from=2020-11-13&to=2020-11-12T00:00", 400},
      {"/api/v1/records", "room=1&from=2020-11-12", 400},
      {"/api/v1/records", "room=1&from=yesterday&to=2020-11-13", 400},
      {"/api/v1/now", "", 400},
      {"/api/v1/now", "room=0", 400},
      {"/api/v1/now", "room=6", 400},
      {"/api/v1/now", "room=2", 404},  // not in use
      {"/api/v1/nothing", "room=1", 404},
      {"/api/v1/now/", "room=1", 404},
      // Times are written with four digits of year: nothing may reach into 10000, but the last
      // day may be asked for whole.
      {"/api/v1/records", "room=1&from=9999-12-01&to=9999-12-31T23:59", 200},
      {"/api/v1/records", "room=1&from=9999-12-01&to=9999-12-31", 200},
      {"/api/v1/records.csv", "room=1&from=9999-12-31&to=9999-12-31", 200},
      {"/api/v1/records", "room=1&from=9999-12-01&to=9999-12-31T24:00", 400},
      {"/api/v1/records.csv", "room=1&from=9999-12-31T12:00&to=9999-12-31T23:00-09:00", 400},
  };
  // CompleteBody runs before Body is read. No body may hold a year written as "0000-" or "10000-",
  // and every non-200 body must open as an error object.
  for (const Case& c : cases) {
    TWebResponse r = Get(c.path, c.query);
    CompleteBody(r);
    EXPECT_EQ(r.Status, c.status) << c.path << "?" << c.query;
    EXPECT_EQ(r.Body.find("\"0000-"), std::string::npos) << r.Body;
    EXPECT_EQ(r.Body.find("\"10000-"), std::string::npos) << r.Body;
    if (r.Status != 200) {
      EXPECT_TRUE(r.Body.starts_with("{\"error\":\"")) << r.Body;
    }
  }
  // The 32-day refusal must quote "31日" in its error text.
  EXPECT_NE(Get("/api/v1/records", "room=1&from=2020-10-13&to=2020-11-13").Body.find("31日"),
            std::string::npos);
}

TEST_F(WebApiTest, RecordsInTheRangeOldestFirst) {
  // 08:40 up to 09:00 (exclusive): positions 5 to 2, the live record never.
  const std::string json = RecordsJson(*stores, 1, kNewest - 20 * kMinute, kNewest);
  const std::string_view records = std::string_view(json).substr(json.find("\"records\""));
  // Skips the 19 characters of "YYYY-MM-DDTHH:MM:SS", so the rest is the zone suffix and the
  // checks hold in any local time zone.
  const std::string offset = IsoDateTime(kNewest).substr(19);  // this machine's time zone
  const size_t first = records.find("\"time\":\"2020-11-13T08:40:00");
  const size_t last = records.find("\"time\":\"2020-11-13T08:55:00");
  ASSERT_NE(first, std::string::npos) << json;
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_EQ(records.find("T09:00:00"), std::string::npos);
  EXPECT_EQ(records.find("T08:35:00"), std::string::npos);
  // The oldest, position 5, holds 20.5 (shortest float text); position 3 (08:50) is not valid.
  EXPECT_NE(records.find("T08:40:00" + offset + "\",\"avg\":[null,20.5,null"), std::string::npos)
      << records;
  EXPECT_NE(records.find("\"max\":[null,21.5,null"), std::string::npos);
  EXPECT_NE(records.find("T08:50:00" + offset + "\",\"avg\":[null,null,"), std::string::npos);
  size_t count = 0;
  for (size_t p = records.find("\"time\""); p != std::string::npos;
       p = records.find("\"time\"", p + 1))
    ++count;
  // Four entries for positions 5, 4, 3 and 2; the invalid position 3 is still listed, with nulls.
  EXPECT_EQ(count, 4u);
}

TEST_F(WebApiTest, CsvIsUtf8WithAByteOrderMark) {
  // Range [08:50, 09:01). The CSV must start with the UTF-8 byte-order mark EF BB BF and use CRLF
  // rows. Its rows are 08:50 (invalid, empty cells), 08:55 (position 2, 20.2) and 09:00 (position
  // 1, 20.1).
  const std::string csv = RecordsCsv(*stores, 1, kNewest - 10 * kMinute, kNewest + kMinute);
  ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF\"日時\",\"日射量(")) << csv;
  EXPECT_NE(csv.find("\r\n2020-11-13 08:50,,,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n2020-11-13 08:55,,20.2,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n2020-11-13 09:00,,20.1,"), std::string::npos) << csv;
  EXPECT_TRUE(csv.ends_with("\r\n"));
  const TWebResponse r = Get("/api/v1/records.csv", "room=1&from=2020-11-12&to=2020-11-13");
  EXPECT_EQ(r.ContentType, "text/csv; charset=utf-8");
  // The download name is built from the room number and the two dates.
  EXPECT_EQ(r.FileName, "room1_20201112_20201113.csv");
}

// A name starting with =, +, - or @ must get a leading apostrophe inside its quoted cell. Its
// inner quotes are doubled, and "(℃)" is appended. An "=" further in leaves the name as it is.
TEST_F(WebApiTest, ItemNamesThatLookLikeFormulasAreTextInTheCsv) {
  struct Case {
    const char* name;
    const char* cell;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")(℃)\""},
      {"+1", "\"'+1(℃)\""},
      {"-2+3", "\"'-2+3(℃)\""},
      {"@SUM(A1)", "\"'@SUM(A1)(℃)\""},
      {"気温=外気", "\"気温=外気(℃)\""},
  };
  for (const Case& c : cases) {
    stores->RoomEst[1].Data[kAirTemperature].Name = c.name;
    const std::string csv = RecordsCsv(*stores, 1, kNewest - 10 * kMinute, kNewest + kMinute);
    // The header is the first CRLF-ended line. The cell is searched between commas, so it is
    // neither the first nor the last column.
    const std::string head = csv.substr(0, csv.find("\r\n"));
    EXPECT_NE(head.find("," + std::string(c.cell) + ","), std::string::npos) << head;
  }
}

TEST_F(WebApiTest, RecordsWrittenInSlicesStayThoseOfTheRequestWhileTheRingMoves) {
  for (const TRecordsFormat format : {TRecordsFormat::Json, TRecordsFormat::Csv}) {
    // TDateTime counts in days, so minus 1 is one day back: 2020-11-12 09:00 up to 09:01.
    const TDateTime from = kNewest - 1, to = kNewest + kMinute;  // a day
    const std::string whole = format == TRecordsFormat::Json ? RecordsJson(*stores, 1, from, to)
                                                             : RecordsCsv(*stores, 1, from, to);
    TRecordsWriter writer(*stores, 1, from, to, format);
    EXPECT_FALSE(writer.Step(10));
    // A new 5-minute record arrives between two slices: the ring moves one place.
    TRoomDat& dat = stores->Dat(1);
    // Shifts Rec[1..kRingLast − 1] one place down, then stores a copy of the live record at 09:05,
    // outside the range.
    std::memmove(&dat.Rec[2], &dat.Rec[1], sizeof(TRecDat) * (kRingLast - 1));
    dat.Rec[1] = dat.Rec[0];
    dat.Rec[1].Time = kNewest + 5 * kMinute;
    int steps = 1;
    while (!writer.Step(10)) ++steps;
    EXPECT_GT(steps, 20);
    // The sliced output must equal the one computed before the ring moved. The writer has to find
    // its records again despite the shift, and it must need more than 20 calls in all.
    EXPECT_EQ(writer.Body(), whole);
  }
}

TEST_F(WebApiTest, NowCarriesTheGridTextsMarksAndValues) {
  const std::string json = NowJson(context, 1, cache);
  // The live 31.25 against the newest 5-minute 20.1: above the upper limit, arrow up.
  EXPECT_NE(json.find("\"31.2  ↑\""), std::string::npos) << json;
  // The quotes inside the room name must be escaped in the JSON string.
  EXPECT_NE(json.find("\"name\":\"トマト\\\"A\\\"\""), std::string::npos);
  EXPECT_NE(json.find("[\"項目\",\"現在\",\"昨日\""), std::string::npos);
  EXPECT_NE(json.find("\"mark\":[[0,0,0,0,0,0,0,0,0,0],[0,0,0,0,0,0,0,0,0,0],[0,0,0,0,0,0,0,0,0,0],"
                      "[0,10,"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"status\":[[null,31.25,"), std::string::npos);
  EXPECT_NE(json.find("\"receiving\":true"), std::string::npos);
  // Marking room 1 lost flips "receiving" to false and adds the not-received message line.
  status.RoomLost[1] = 1;
  const std::string lost = NowJson(context, 1, cache);
  EXPECT_NE(lost.find("\"receiving\":false"), std::string::npos);
  EXPECT_NE(lost.find("[No.1]: 全データ未受信"), std::string::npos);
}

// Slot 3 is paused yet listed, slot 2 keeps its default use and is left out, and alarm texts come
// only from the ActiveAlarms hook, per slot.
TEST_F(WebApiTest, RoomsListRoomsInUseWithAlarmsFromTheHook) {
  stores->RoomEst[3].Use = kUsePaused;
  context.ActiveAlarms = [](int slot) {
    return slot == 3 ? std::vector<std::string>{"気温 上限超過"} : std::vector<std::string>{};
  };
  const std::string json = RoomsJson(context, cache);
  EXPECT_NE(json.find("\"room\":1,"), std::string::npos);
  EXPECT_NE(json.find("\"room\":3,"), std::string::npos);
  EXPECT_EQ(json.find("\"room\":2,"), std::string::npos);
  EXPECT_NE(json.find("\"alarms\":[\"気温 上限超過\"]"), std::string::npos);
  // Each grid cell carries its text, raw value and mark together.
  EXPECT_NE(json.find("{\"text\":\"31.2  ↑\",\"value\":31.25,\"mark\":10}"), std::string::npos)
      << json;
}

// Event[0] is written before Event[1] in the output. Each line is the date as YYYY/MM/DD, " | ",
// then the text.
TEST_F(WebApiTest, EventsNewestAddedFirstWithTheMemoLine) {
  stores->RoomEvent[1].Event[0] = {EncodeDateTime(2020, 6, 21, 8, 0), "定植", {}};
  stores->RoomEvent[1].Event[1] = {EncodeDateTime(2020, 6, 1, 8, 0), "播種", {}};
  const std::string json = EventsJson(*stores, 1);
  EXPECT_NE(json.find("\"text\":\"定植\",\"line\":\"2020/06/21 | 定植\""), std::string::npos)
      << json;
  EXPECT_LT(json.find("定植"), json.find("播種"));
}

// Only exact paths match: room pages 1..5 with one digit and no leading zero, named files under
// /static/ with no traversal, and "/" alone for index.html. Anything else yields nullptr.
TEST(WebStaticFilesTest, OnlyTheFixedList) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/", "index.html"},
      {"/room/1", "room.html"},
      {"/room/5", "room.html"},
      {"/room/6", nullptr},
      {"/room/01", nullptr},
      {"/static/dygraph.min.js", "dygraph.min.js"},
      {"/static/../../etc/passwd", nullptr},
      {"/static/", nullptr},
      {"/index.html", nullptr},
  };
  for (const Case& c : cases) {
    const TStaticFile* file = FindStaticFile(c.path);
    if (!c.name) {
      EXPECT_EQ(file, nullptr) << c.path;
    } else {
      ASSERT_NE(file, nullptr) << c.path;
      EXPECT_EQ(file->Name, c.name);
    }
  }
}

}  // namespace
}  // namespace velk
