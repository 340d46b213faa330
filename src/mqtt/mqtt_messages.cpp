// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_messages.h"

#include <algorithm>

#include "base/json_text.h"
#include "base/version.h"
#include "store/item_keys.h"
#include "web/web_time.h"

namespace velk {
namespace {

// Writes the quoted key and the colon only; the caller supplies any comma before it.
void AppendKey(std::string& out, std::string_view key) {
  AppendJsonString(out, key);
  out += ':';
}

// "key":"text", with the comma before it unless it is the first member.
void AppendMember(std::string& out, std::string_view key, std::string_view text) {
  // out must already hold at least the opening brace; a member that directly follows "{" gets no
  // comma.
  if (out.back() != '{') out += ',';
  AppendKey(out, key);
  AppendJsonString(out, text);
}

// Node "gh1" and slot 2 give "gh1_room2". This is both the room device's identifier and the start
// of each of its entity ids.
std::string RoomId(const TMqttEst& est, int slot) {
  return est.Node + "_room" + std::to_string(slot);
}

// Who publishes the configs; Home Assistant logs it with each discovered entity.
void AppendOrigin(std::string& out) {
  // Starts with a comma, so it must follow at least one member.
  out += ",\"o\":{";
  AppendMember(out, "name", "UECS-VELK");
  AppendMember(out, "sw_version", kVersionText);
  out += '}';
}

// The device of one room, reached through the program's own.
void AppendRoomDevice(std::string& out, const TMqttEst& est, const TRoomEst& room, int slot) {
  // The room device lists only the room id as its identifier. via_device names the bare Node,
  // which is the identifier MqttNodeDiscovery gives the program's own device, so each room hangs
  // under it.
  out += ",\"device\":{\"identifiers\":[";
  AppendJsonString(out, RoomId(est, slot));
  out += "]";
  AppendMember(out, "name", room.Name);
  AppendMember(out, "model", "UECS");
  AppendMember(out, "sw_version", kVersionText);
  AppendMember(out, "via_device", est.Node);
  out += '}';
}

// The band's line with the room called by its name, as the room list, the live values and the
// notices call it: "警報 栽培室1 気温 3.2 ℃ 下限 5.0 未満 02:41から".
std::string AlarmText(const TAlarmCell& cell, int slot, int item, const TRoomEst& room) {
  // Only a line that starts with the numbered form is renamed. For slot 3 and a room named "栽培室1",
  // "警報 3号棟 気温…" becomes "警報 栽培室1 気温…"; any other line is returned unchanged.
  std::string line = FormatAlarmLine(cell, slot, item, room);
  const std::string numbered = "警報 " + std::to_string(slot) + "号棟 ";
  if (line.starts_with(numbered)) line.replace(0, numbered.size(), "警報 " + room.Name + " ");
  return line;
}

// Discovery prefix "homeassistant", component "sensor", node "gh1" and object "room2_<key>" give
// "homeassistant/sensor/gh1/room2_<key>/config".
std::string ConfigTopic(const TMqttEst& est, std::string_view component, std::string_view object) {
  std::string t = est.DiscoveryPrefix;
  t += '/';
  t += component;
  t += '/';
  t += est.Node;
  t += '/';
  t += object;
  t += "/config";
  return t;
}

// The entity id Home Assistant is asked to give: from the ids, never from the names, which are
// Japanese. "object_id" stays for versions before "default_entity_id".
void AppendEntityIds(std::string& out, std::string_view component, const std::string& id) {
  // unique_id and object_id carry the raw id, while default_entity_id carries the slug. For
  // component "binary_sensor" and id "GH-1_room2_alarm", that gives
  // "binary_sensor.gh_1_room2_alarm".
  AppendMember(out, "unique_id", id);
  AppendMember(out, "object_id", id);
  std::string entity(component);
  entity += '.';
  entity += MqttEntitySlug(id);
  AppendMember(out, "default_entity_id", entity);
}

// The members every config of this program shares: names, ids, state and availability.
std::string ConfigHead(const TMqttEst& est, std::string_view component, std::string_view name,
                       const std::string& id, const std::string& stateTopic,
                       std::string_view valueTemplate) {
  // The object is returned unclosed; callers append their own members and the closing brace.
  std::string out = "{";
  AppendMember(out, "name", name);
  AppendEntityIds(out, component, id);
  AppendMember(out, "state_topic", stateTopic);
  AppendMember(out, "value_template", valueTemplate);
  // Availability follows the program's status topic, the same topic MakeTarget hands to the
  // client.
  AppendMember(out, "availability_topic", MqttStatusTopic(est));
  return out;
}

// "°C" is U+00B0 and C; "℃" U+2103.
struct TUnitAlias {
  std::string_view From;
  std::string_view To;
};
// Matching is exact and case-sensitive. A unit that is not listed passes unchanged, and entries
// that map a spelling to itself make the accepted spellings explicit.
constexpr TUnitAlias kUnitAliases[] = {
    {"℃", "°C"},      {"°c", "°C"},     {"％", "%"},      {"ppm", "ppm"},   {"ｐｐｍ", "ppm"},
    {"m/s", "m/s"},   {"ｍ/ｓ", "m/s"}, {"W/m2", "W/m²"}, {"W/㎡", "W/m²"}, {"W/m²", "W/m²"},
    {"g/m3", "g/m³"}, {"g/㎥", "g/m³"}, {"g/m³", "g/m³"},
};

struct TItemClass {
  std::string_view DeviceClass;
  // Unused slots are empty views, which MqttUnitClass skips.
  std::string_view Units[3];  // the units Home Assistant accepts for the class (as spelt there)
};
// Per item index, in the fixed item order.
constexpr TItemClass kItemClasses[kItemCount] = {
    {"irradiance", {"W/m²"}},
    {"temperature", {"°C", "°F", "K"}},
    {"humidity", {"%"}},
    {"carbon_dioxide", {"ppm"}},
    {"", {}},  // humidity deficit: no class
    {"temperature", {"°C", "°F", "K"}},
    {"absolute_humidity", {"g/m³", "mg/m³"}},
    {"temperature", {"°C", "°F", "K"}},
    {"moisture", {"%"}},
    {"wind_speed", {"m/s", "km/h", "mph"}},
};

}  // namespace

// Prefix "uecs-velk" and Node "gh1" give "uecs-velk/gh1".
std::string MqttBaseTopic(const TMqttEst& est) {
  return est.Prefix + "/" + est.Node;
}

std::string MqttStatusTopic(const TMqttEst& est) {
  return MqttBaseTopic(est) + "/status";
}

// Slot 2 with leaf "live" gives "uecs-velk/gh1/room2/live".
std::string MqttRoomTopic(const TMqttEst& est, int slot, std::string_view leaf) {
  std::string t = MqttBaseTopic(est);
  t += "/room";
  t += std::to_string(slot);
  t += '/';
  t += leaf;
  return t;
}

// Items without a CCM type are left out, and items with one are always present: their value when
// the table cell is Valid, otherwise null. The key set therefore depends only on the settings, and
// the discovery templates always find their key.
std::string MqttLiveJson(const TLiveValueTable& table, const TRoomEst& room, int slot,
                         bool receiving, TDateTime now, int utcOffsetMinutes) {
  std::string out = "{";
  AppendMember(out, "time", IsoDateTime(now, utcOffsetMinutes));
  AppendMember(out, "name", room.Name);
  out += receiving ? ",\"receiving\":true,\"values\":{" : ",\"receiving\":false,\"values\":{";
  bool first = true;
  for (int j = 0; j < kItemCount; ++j) {
    if (room.Data[j].CCM.empty()) continue;
    if (!first) out += ',';
    first = false;
    AppendKey(out, ItemKey(j));
    // The table is indexed by slot and item, so slot must lie within the table's rows.
    const TCCMData& cell = table.Cell[slot][j];
    if (cell.Valid)
      AppendJsonDouble(out, cell.Value);
    else
      out += "null";
  }
  out += "}}";
  return out;
}

// Each of avg, max and min lists only the items whose Valid is exactly 1; with none valid, all
// three are {}.
std::string MqttRecordJson(const TRecDat& record, int utcOffsetMinutes) {
  std::string out = "{";
  AppendMember(out, "time", IsoDateTime(record.Time, utcOffsetMinutes));
  static constexpr std::string_view kParts[] = {"avg", "max", "min"};
  for (int part = 0; part < 3; ++part) {
    out += ',';
    AppendKey(out, kParts[part]);
    out += '{';
    bool first = true;
    for (int j = 0; j < kItemCount; ++j) {
      const TItemStat& s = record.Item[j];
      if (s.Valid != 1) continue;
      if (!first) out += ',';
      first = false;
      AppendKey(out, ItemKey(j));
      // Part 0, 1 and 2 select Avg, Max and Min, in the same order as kParts.
      AppendJsonFloat(out, part == 0 ? s.Avg : part == 1 ? s.Max : s.Min);
    }
    out += '}';
  }
  out += '}';
  return out;
}

std::string MqttEventJson(const TEventBase& event, int utcOffsetMinutes) {
  std::string out = "{";
  AppendMember(out, "time", IsoDateTime(event.Date, utcOffsetMinutes));
  AppendMember(out, "text", event.Text);
  out += '}';
  return out;
}

std::string MqttAlarmJson(const TAlarmState& state, const TRoomEst (&rooms)[kRoomSlots], int slot,
                          int utcOffsetMinutes) {
  std::string list;
  // Outside slots 1 to kRoomSlots-1, the state is not read and the result is
  // {"active":false,"alarms":[]}.
  if (slot >= 1 && slot < kRoomSlots) {
    for (int j = 0; j < kAlarmCells; ++j) {
      // The lost-reception alarm first, as in the band.
      const int item = (j + kLostAlarm) % kAlarmCells;
      const TAlarmCell& cell = state.Cell[slot][item];
      if (!cell.Raised) continue;
      list += list.empty() ? "{" : ",{";
      const bool lost = item == kLostAlarm;
      AppendMember(list, "item", lost ? std::string_view("reception") : ItemKey(item));
      // Any side other than kSideUpper is reported as "lower".
      AppendMember(list, "side", lost ? "lost" : cell.Side == kSideUpper ? "upper" : "lower");
      list += ",\"value\":";
      if (lost)
        list += "null";
      else
        AppendJsonDouble(list, cell.Value);
      list += ",\"limit\":";
      if (lost)
        list += "null";
      else
        AppendJsonDouble(list, cell.Limit);
      AppendMember(list, "since", IsoDateTime(cell.Since, utcOffsetMinutes));
      AppendMember(list, "text", AlarmText(cell, slot, item, rooms[slot]));
      list += '}';
    }
  }
  // active is true exactly when at least one raised alarm was listed.
  return (list.empty() ? "{\"active\":false,\"alarms\":[" : "{\"active\":true,\"alarms\":[") +
         list + "]}";
}

// The unit is first normalised through the alias table. The class is set only when the item is in
// range and the normalised unit is one its class accepts: item 1 with "℃" gives "°C" and
// "temperature", while item 1 with "deg" gives "deg" and no class.
TMqttUnitClass MqttUnitClass(int item, std::string_view unit) {
  TMqttUnitClass out;
  out.Unit = std::string(unit);
  for (const TUnitAlias& a : kUnitAliases) {
    if (unit == a.From) out.Unit = std::string(a.To);
  }
  if (item < 0 || item >= kItemCount) return out;
  const TItemClass& c = kItemClasses[item];
  for (std::string_view u : c.Units) {
    // DeviceClass points into the constexpr table, so the view stays valid for the whole run.
    if (!u.empty() && u == out.Unit) out.DeviceClass = c.DeviceClass;
  }
  return out;
}

// "GH-1_room2" traces to "gh_1_room2": letters are lowered, and "-" becomes "_". The following "_"
// is skipped because one is already last. Non-ASCII bytes count as separators, and an id with no
// letters or digits yields "uecs_velk".
std::string MqttEntitySlug(std::string_view id) {
  std::string out;
  for (char c : id) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const bool kept = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
    if (kept)
      out += lower;
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? std::string("uecs_velk") : out;
}

int MqttExpireAfter(const TMqttEst& est) {
  // Interval 60 gives 120 unless kCCMHoldSeconds is larger.
  return std::max(static_cast<int>(kCCMHoldSeconds), 2 * est.Interval);
}

void AppendRoomDiscovery(std::vector<TMqttMessage>& out, const TMqttEst& est, const TRoomEst& room,
                         int slot) {
  // A room not in use, or a slot out of range, adds nothing; PublishDiscovery reads an empty
  // result as a room whose configs are to be cleared.
  if (room.Use == kUseNone || slot < 1 || slot >= kRoomSlots) return;
  const std::string room_id = RoomId(est, slot);
  const std::string live = MqttRoomTopic(est, slot, "live");
  const std::string expire = std::to_string(MqttExpireAfter(est));
  for (int j = 0; j < kItemCount; ++j) {
    const TDataEst& d = room.Data[j];
    if (d.CCM.empty()) continue;
    const std::string key(ItemKey(j));
    const std::string id = room_id + "_" + key;
    // The template picks the item by the same ItemKey that MqttLiveJson writes, so both sides must
    // keep using ItemKey.
    std::string p =
        ConfigHead(est, "sensor", d.Name, id, live, "{{ value_json['values']['" + key + "'] }}");
    const TMqttUnitClass uc = MqttUnitClass(j, d.Unit);
    if (!uc.Unit.empty()) AppendMember(p, "unit_of_measurement", uc.Unit);
    if (!uc.DeviceClass.empty()) AppendMember(p, "device_class", uc.DeviceClass);
    AppendMember(p, "state_class", "measurement");
    // Display precision comes from the item's Dec setting.
    p += ",\"suggested_display_precision\":" + std::to_string(d.Dec);
    // A sensor whose live payload stops arriving becomes unavailable after MqttExpireAfter
    // seconds.
    p += ",\"expire_after\":" + expire;
    AppendRoomDevice(p, est, room, slot);
    AppendOrigin(p);
    p += '}';
    // Configs are sent with QoS 1 and retained, so the broker keeps them for any later subscriber.
    out.push_back({ConfigTopic(est, "sensor", "room" + std::to_string(slot) + "_" + key),
                   std::move(p), 1, true});
  }
  {
    std::string p = ConfigHead(est, "binary_sensor", "警報", room_id + "_alarm",
                               MqttRoomTopic(est, slot, "alarm"),
                               "{{ 'ON' if value_json['active'] else 'OFF' }}");
    AppendMember(p, "device_class", "problem");
    AppendRoomDevice(p, est, room, slot);
    AppendOrigin(p);
    p += '}';
    out.push_back({ConfigTopic(est, "binary_sensor", "room" + std::to_string(slot) + "_alarm"),
                   std::move(p), 1, true});
  }
  {
    // The reception sensor reads the live topic and carries the same expiry, so it also lapses
    // when live values stop.
    std::string p = ConfigHead(est, "binary_sensor", "受信", room_id + "_receiving", live,
                               "{{ 'ON' if value_json['receiving'] else 'OFF' }}");
    AppendMember(p, "device_class", "connectivity");
    p += ",\"expire_after\":" + expire;
    AppendRoomDevice(p, est, room, slot);
    AppendOrigin(p);
    p += '}';
    out.push_back({ConfigTopic(est, "binary_sensor", "room" + std::to_string(slot) + "_receiving"),
                   std::move(p), 1, true});
  }
}

// The program's device is identified by the bare Node, which is the via_device of every room
// device. Its connectivity sensor maps the status payloads "online" and "offline" directly.
TMqttMessage MqttNodeDiscovery(const TMqttEst& est) {
  const std::string id = est.Node + "_status";
  std::string p = "{";
  AppendMember(p, "name", "接続");
  AppendEntityIds(p, "binary_sensor", id);
  AppendMember(p, "state_topic", MqttStatusTopic(est));
  AppendMember(p, "payload_on", "online");
  AppendMember(p, "payload_off", "offline");
  AppendMember(p, "device_class", "connectivity");
  p += ",\"device\":{\"identifiers\":[";
  AppendJsonString(p, est.Node);
  p += "]";
  AppendMember(p, "name", "UECS-VELK " + est.Node);
  AppendMember(p, "model", "UECS-VELK");
  AppendMember(p, "sw_version", kVersionText);
  p += '}';
  AppendOrigin(p);
  p += '}';
  return {ConfigTopic(est, "binary_sensor", "status"), std::move(p), 1, true};
}

// QoS 1, retained, topic "a/b" and payload "{}" give "11\ta/b\t{}\n". The reserve covers the five
// fixed characters.
std::string EncodeMqttQueueLine(const TMqttMessage& message) {
  std::string line;
  line.reserve(message.Topic.size() + message.Payload.size() + 5);
  // A QoS above 2 is written as 2.
  line += static_cast<char>('0' + std::min<int>(message.Qos, 2));
  line += message.Retain ? '1' : '0';
  line += '\t';
  line += message.Topic;
  line += '\t';
  line += message.Payload;
  line += '\n';
  return line;
}

bool DecodeMqttQueueLine(std::string_view line, TMqttMessage& out) {
  // The trailing newline is optional, so lines split with or without it both decode.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  // Rejects lines too short to hold the header and any topic, and lines whose QoS digit, retain
  // digit or first tab is malformed.
  if (line.size() < 4 || line[0] < '0' || line[0] > '2' || (line[1] != '0' && line[1] != '1') ||
      line[2] != '\t')
    return false;
  const size_t tab = line.find('\t', 3);
  // A second tab right after the header would mean an empty topic, so the line is rejected.
  if (tab == std::string_view::npos || tab == 3) return false;
  const std::string_view topic = line.substr(3, tab - 3);
  const std::string_view payload = line.substr(tab + 1);
  // Topics with wildcards or newlines are refused; the payload may contain tabs because the topic
  // ends at the first one.
  if (topic.find_first_of("+#\n") != std::string_view::npos ||
      payload.find('\n') != std::string_view::npos)
    return false;
  // out is written only after every check has passed, so a rejected line leaves it untouched.
  out.Qos = static_cast<uint8_t>(line[0] - '0');
  out.Retain = line[1] == '1';
  out.Topic = std::string(topic);
  out.Payload = std::string(payload);
  return true;
}

}  // namespace velk
