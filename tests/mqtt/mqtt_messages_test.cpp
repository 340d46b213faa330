// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "settings/settings_files.h"

namespace velk {
namespace {

// Only Use and Node are set. The topics below show the default prefix "uecs-velk".
TMqttEst Est() {
  TMqttEst est;
  est.Use = 1;
  est.Node = "gh1";
  return est;
}

TEST(MqttMessagesTest, Topics) {
  const TMqttEst est = Est();
  EXPECT_EQ(MqttStatusTopic(est), "uecs-velk/gh1/status");
  // A room's topics add "room" plus the slot number and the kind after the node.
  EXPECT_EQ(MqttRoomTopic(est, 3, "live"), "uecs-velk/gh1/room3/live");
}

// Only items with a CCM type make it into "values". A cell marked stale gives null, and CO2 has a
// value but no type, so it is left out entirely.
TEST(MqttMessagesTest, LiveHoldsTheConfiguredItemsFreshOrNull) {
  auto table = std::make_unique<TLiveValueTable>();
  ClearCCMTable(*table);
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  for (int j = 0; j < kItemCount; ++j)
    if (j != kAirTemperature && j != kHumidity && j != kWindSpeed) room.Data[j].CCM.clear();
  table->Cell[1][kAirTemperature] = {1, 100, "InAirTemp", 21.3, 1, 1, 1};
  table->Cell[1][kHumidity] = {0, 0, "InAirHumid", 80.0, 1, 1, 1};  // stale
  table->Cell[1][kWindSpeed] = {1, 100, "InWindSpeed.mIA", -0.125, 1, 1, 1};
  table->Cell[1][kCO2] = {1, 100, "", 400.0, 1, 1, 1};  // no CCM type: not published
  // The last argument is the offset in minutes: 540 prints +09:00 and -90 prints -01:30.
  EXPECT_EQ(MqttLiveJson(*table, room, 1, true, EncodeDateTime(2026, 12, 13, 10, 15, 20), 540),
            "{\"time\":\"2026-12-13T10:15:20+09:00\",\"name\":\"栽培室1\",\"receiving\":true,"
            "\"values\":{\"air_temperature\":21.3,\"humidity\":null,\"wind_speed\":-0.125}}");
  room.Name = "A \"B\"\\C\n";
  EXPECT_EQ(
      MqttLiveJson(*table, room, 1, false, EncodeDateTime(2026, 7, 1, 0, 0, 0), -90),
      "{\"time\":\"2026-07-01T00:00:00-01:30\",\"name\":\"A \\\"B\\\"\\\\C\\u000a\",\"receiving\":"
      "false,\"values\":{\"air_temperature\":21.3,\"humidity\":null,\"wind_speed\":-0.125}}");
}

// Only items whose first field is 1 appear, in each of avg, max and min, so humidity (0) is
// absent. Whole floats print without a decimal: 400, not 400.0.
TEST(MqttMessagesTest, RecordHoldsTheValidItems) {
  TRecDat r{};
  r.Time = EncodeDateTime(2026, 12, 13, 10, 15);
  r.Item[kAirTemperature] = {1, 21.3f, 22.5f, 20.25f};
  r.Item[kCO2] = {1, 400.f, 420.f, 390.f};
  r.Item[kHumidity] = {0, 80.f, 81.f, 79.f};
  EXPECT_EQ(
      MqttRecordJson(r, 540),
      "{\"time\":\"2026-12-13T10:15:00+09:00\",\"avg\":{\"air_temperature\":21.3,\"co2\":400},"
      "\"max\":{\"air_temperature\":22.5,\"co2\":420},\"min\":{\"air_temperature\":20.25,"
      "\"co2\":390}}");
  TEventBase e{EncodeDateTime(2026, 12, 13, 8, 0), "灌水 \"多め\"\t追肥", {}};
  EXPECT_EQ(MqttEventJson(e, 540),
            "{\"time\":\"2026-12-13T08:00:00+09:00\",\"text\":\"灌水 \\\"多め\\\"\\u0009追肥\"}");
}

// With nothing raised, the answer is active false and an empty list. Lost reception is listed
// first even though it came later (02:50 against 02:41). Its value and limit are null. Room 2's
// raised CO2 does not show in room 1's answer.
TEST(MqttMessagesTest, AlarmsOfARoomLostReceptionFirst) {
  TRoomEst rooms[kRoomSlots];
  for (int s = 0; s < kRoomSlots; ++s) SetDefaultRoomEst(s, rooms[s]);
  auto state = std::make_unique<TAlarmState>();
  ClearAlarmState(*state);
  EXPECT_EQ(MqttAlarmJson(*state, rooms, 1, 540), "{\"active\":false,\"alarms\":[]}");
  TAlarmCell& t = state->Cell[1][kAirTemperature];
  t.Raised = 1;
  t.Side = kSideLower;
  t.Value = 3.2;
  t.Limit = 5;
  t.Since = EncodeDateTime(2026, 12, 11, 2, 41);
  TAlarmCell& lost = state->Cell[1][kLostAlarm];
  lost.Raised = 1;
  lost.Side = kSideLost;
  lost.Since = EncodeDateTime(2026, 12, 11, 2, 50);
  state->Cell[2][kCO2].Raised = 1;  // another room's
  EXPECT_EQ(MqttAlarmJson(*state, rooms, 1, 540),
            "{\"active\":true,\"alarms\":[{\"item\":\"reception\",\"side\":\"lost\",\"value\":null,"
            "\"limit\":null,\"since\":\"2026-12-11T02:50:00+09:00\",\"text\":\""
            "警報 栽培室1 受信途絶 02:50から"
            "\"},{\"item\":\"air_temperature\",\"side\":\"lower\",\"value\":3.2,\"limit\":5,"
            "\"since\":\"2026-12-11T02:41:00+09:00\",\"text\":\""
            "警報 栽培室1 気温 3.2 ℃ 下限 5.0 未満 02:41から\"}]}");
}

// Some units are rewritten when published: ℃ becomes °C, ％ becomes %, W/㎡ becomes W/m² and g/m3
// becomes g/m³. A device class comes only with a matching pair. For example, g/m3 gives
// absolute_humidity for absolute humidity but none for humidity deficit, and g/kg gives no class
// for either humidity item.
TEST(MqttMessagesTest, DeviceClassOnlyForAUnitHomeAssistantAccepts) {
  struct TCase {
    int Item;
    const char* Unit;
    const char* Published;
    const char* Class;
  };
  const TCase cases[] = {
      {kAirTemperature, "℃", "°C", "temperature"},
      {kAirTemperature, "°F", "°F", "temperature"},
      {kAirTemperature, "度", "度", ""},
      {kDewPoint, "℃", "°C", "temperature"},
      {kSoilTemperature, "K", "K", "temperature"},
      {kHumidity, "％", "%", "humidity"},
      {kHumidity, "g/kg", "g/kg", ""},
      {kCO2, "ppm", "ppm", "carbon_dioxide"},
      {kCO2, "mg/L", "mg/L", ""},
      {kWindSpeed, "m/s", "m/s", "wind_speed"},
      {kWindSpeed, "ノット", "ノット", ""},
      {kSolarRadiation, "kW/㎡(MJ)", "kW/㎡(MJ)", ""},
      {kSolarRadiation, "W/㎡", "W/m²", "irradiance"},
      {kHumidityDeficit, "g/m3", "g/m³", ""},
      {kAbsoluteHumidity, "g/kg", "g/kg", ""},
      {kAbsoluteHumidity, "g/m3", "g/m³", "absolute_humidity"},
      {kSoilMoisture, "%", "%", "moisture"},
      {kSoilMoisture, "pF", "pF", ""},
      {kSoilMoisture, "", "", ""},
  };
  for (const TCase& c : cases) {
    const TMqttUnitClass uc = MqttUnitClass(c.Item, c.Unit);
    EXPECT_EQ(uc.Unit, c.Published) << c.Item << " " << c.Unit;
    EXPECT_EQ(uc.DeviceClass, c.Class) << c.Item << " " << c.Unit;
  }
}

// Slot 2's default room yields no discovery at all, while a paused room does. Soil moisture has no
// CCM type, so there are kItemCount - 1 sensors plus two binary sensors (alarm and receiving),
// with those two last.
TEST(MqttMessagesTest, DiscoveryOfARoomInUseOnly) {
  TMqttEst est = Est();
  TRoomEst room;
  SetDefaultRoomEst(2, room);
  room.Data[kSoilMoisture].CCM.clear();
  std::vector<TMqttMessage> out;
  AppendRoomDiscovery(out, est, room, 2);
  EXPECT_TRUE(out.empty());
  room.Use = kUsePaused;
  AppendRoomDiscovery(out, est, room, 2);
  ASSERT_EQ(out.size(), size_t{kItemCount - 1 + 2});
  EXPECT_EQ(out[0].Topic, "homeassistant/sensor/gh1/room2_solar_radiation/config");
  EXPECT_EQ(out[8].Topic, "homeassistant/sensor/gh1/room2_wind_speed/config");
  EXPECT_EQ(out[9].Topic, "homeassistant/binary_sensor/gh1/room2_alarm/config");
  EXPECT_EQ(out[10].Topic, "homeassistant/binary_sensor/gh1/room2_receiving/config");
  for (const TMqttMessage& m : out) {
    EXPECT_TRUE(m.Retain);
    EXPECT_EQ(m.Qos, 1);
    EXPECT_NE(m.Payload.find("\"via_device\":\"gh1\""), std::string::npos);
  }
  // Entity ids from the ids, never from the Japanese names; "object_id" for older versions.
  EXPECT_NE(out[1].Payload.find("\"object_id\":\"gh1_room2_air_temperature\","), std::string::npos);
  EXPECT_NE(out[1].Payload.find("\"default_entity_id\":\"sensor.gh1_room2_air_temperature\""),
            std::string::npos);
  EXPECT_NE(out[9].Payload.find("\"default_entity_id\":\"binary_sensor.gh1_room2_alarm\""),
            std::string::npos);
  EXPECT_NE(out[9].Payload.find("\"o\":{\"name\":\"UECS-VELK\",\"sw_version\":\"1.1.0.0\"}"),
            std::string::npos);
  // Longer intervals than the freshness keep the values from going unavailable in between.
  EXPECT_EQ(MqttExpireAfter(est), 180);
  est.Interval = 600;
  EXPECT_EQ(MqttExpireAfter(est), 1200);
}

// Slugs are lowercased, '-' becomes '_', runs of '_' shrink to one and edge '_' are dropped. An id
// left with nothing becomes "uecs_velk".
TEST(MqttMessagesTest, EntitySlugsAreValidEntityIds) {
  const std::pair<const char*, const char*> cases[] = {
      {"gh1_room2_co2", "gh1_room2_co2"},
      {"gh-1_room2", "gh_1_room2"},
      {"_GH__1-_status_", "gh_1_status"},
      {"--", "uecs_velk"},
  };
  for (const auto& [id, slug] : cases) EXPECT_EQ(MqttEntitySlug(id), slug) << id;
}

// A line is two digits (QoS, then retain), a tab, the topic, a tab and the payload. It ends in its
// only newline. A QoS of 3, a retain of 2, a space for a tab, an empty topic, a '+' or '#' in the
// topic, or a missing second tab are refused. An empty payload is accepted.
TEST(MqttMessagesTest, QueueLinesRoundTripAndDamagedOnesAreRefused) {
  const TMqttMessage m{"uecs-velk/gh1/room1/event", "{\"text\":\"a\\tb \\\"c\\\"\"}", 1, false};
  const std::string line = EncodeMqttQueueLine(m);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  TMqttMessage back;
  ASSERT_TRUE(DecodeMqttQueueLine(line, back));
  EXPECT_EQ(back.Topic, m.Topic);
  EXPECT_EQ(back.Payload, m.Payload);
  EXPECT_EQ(back.Qos, 1);
  EXPECT_FALSE(back.Retain);
  ASSERT_TRUE(DecodeMqttQueueLine("11\ta/b\t", back));
  EXPECT_TRUE(back.Retain);
  EXPECT_TRUE(back.Payload.empty());
  for (const char* bad : {"", "11", "31\ta\tx", "12\ta\tx", "11 a\tx", "11\t\tx", "11\ta/+\tx",
                          "11\ta/#\tx", "11\ta"}) {
    EXPECT_FALSE(DecodeMqttQueueLine(bad, back)) << bad;
  }
}

}  // namespace
}  // namespace velk
