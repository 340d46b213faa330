// SPDX-License-Identifier: MIT
// The topics and JSON payloads the program publishes, and the Home Assistant discovery configs
// of the rooms. Pure functions over the stores; names and texts of the grower's go into JSON
// strings only, never into topics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/live_value_table.h"
#include "alarms/alarm_rules.h"
#include "mqtt/mqtt_est.h"
#include "store/room_data.h"

namespace velk {

struct TMqttMessage {
  std::string Topic;
  std::string Payload;
  uint8_t Qos = 0;
  bool Retain = false;
};

// "<Prefix>/<Node>": the base of every topic of this program.
std::string MqttBaseTopic(const TMqttEst& est);
std::string MqttStatusTopic(const TMqttEst& est);
// "<base>/room<slot>/<leaf>" with leaf live, record, event or alarm.
std::string MqttRoomTopic(const TMqttEst& est, int slot, std::string_view leaf);

// {"time":…,"name":…,"receiving":…,"values":{key:value,…}}: every item with a CCM type set, its
// fresh value or null.
std::string MqttLiveJson(const TLiveValueTable& table, const TRoomEst& room, int slot,
                         bool receiving, TDateTime now, int utcOffsetMinutes);
// {"time":…,"avg":{…},"max":{…},"min":{…}}: the valid items of a closed record.
std::string MqttRecordJson(const TRecDat& record, int utcOffsetMinutes);
// {"time":…,"text":…}.
std::string MqttEventJson(const TEventBase& event, int utcOffsetMinutes);
// {"active":…,"alarms":[{"item","side","value","limit","since","text"},…]}: the room's raised
// alarms, the lost-reception alarm as item "reception" with side "lost".
std::string MqttAlarmJson(const TAlarmState& state, const TRoomEst (&rooms)[kRoomSlots], int slot,
                          int utcOffsetMinutes);

// The unit as Home Assistant spells it ("℃" becomes "°C", "％" "%") and the device class Home
// Assistant defines for the item's quantity in that unit ("" when it defines none).
struct TMqttUnitClass {
  std::string Unit;
  std::string_view DeviceClass;
};
TMqttUnitClass MqttUnitClass(int item, std::string_view unit);

// An id as the object part of a Home Assistant entity id: lower-case letters and digits joined by
// single "_", none at either end ("gh-1_room2" becomes "gh_1_room2").
std::string MqttEntitySlug(std::string_view id);

// Seconds after which Home Assistant shows a value as unavailable: the freshness of the live
// table, or two intervals when those are longer.
int MqttExpireAfter(const TMqttEst& est);

// The discovery configs of one room (retained, QoS 1): a sensor per item with a CCM type set, a
// problem sensor on the alarm topic and a connectivity sensor for the reception. None for a room
// not in use.
void AppendRoomDiscovery(std::vector<TMqttMessage>& out, const TMqttEst& est, const TRoomEst& room,
                         int slot);
// The program's own device (a connectivity sensor on the status topic), through which the rooms'
// devices are reached.
TMqttMessage MqttNodeDiscovery(const TMqttEst& est);

// One message as one line of the outage queue, and back; false for a line that is not one.
std::string EncodeMqttQueueLine(const TMqttMessage& message);
bool DecodeMqttQueueLine(std::string_view line, TMqttMessage& out);

}  // namespace velk
