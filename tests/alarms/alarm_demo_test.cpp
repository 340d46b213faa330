// SPDX-License-Identifier: MIT
// The demonstration's heater-failure night against the demonstration's alarm settings: the alarm
// comes within three minutes of the start and clears after the temperature came back.
#include <gtest/gtest.h>

#include <memory>

#include "alarms/alarm_rules.h"
#include "base/date_time.h"
#include "scenario.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

// Runs EvaluateAlarms once for each simulated second from 02:00, with slot 1 cultivating, item 1
// limited to 5..35, its alarm switched on and a delay of one minute. The other slots keep their
// default settings.
TEST(AlarmDemo, HeaterFailureRaisesWithinThreeMinutesAndClears) {
  TRoomEst rooms[kRoomSlots];
  TAlarmEst est[kRoomSlots];
  for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, rooms[n]);
  rooms[1].Use = kUseCultivating;
  rooms[1].Data[1].LowerLimit = 5;
  rooms[1].Data[1].UpperLimit = 35;
  est[1].Use[1] = 1;
  est[1].Delay = 1;
  auto table = std::make_unique<TLiveValueTable>();
  auto state = std::make_unique<TAlarmState>();
  ClearCCMTable(*table);
  ClearAlarmState(*state);
  int raisedAt = -1;
  int clearedAt = -1;
  const double start = EncodeDateTime(2026, 12, 11, 2, 0, 0);
  // 1200 steps make twenty minutes. raisedAt and clearedAt keep the last second in which a change
  // of that kind was reported, so a second raise would overwrite the first.
  for (int s = 0; s < 1200; ++s) {
    table->Cell[1][1].Valid = 1;
    // Hold is refilled every second so the cell never ages out and the value stays valid for the
    // whole run.
    table->Cell[1][1].Hold = kCCMHoldSeconds;  // a datagram every second
    table->Cell[1][1].Value = sim::HeaterFailureAirTemp(s);
    EvaluateAlarms(*state, *table, rooms, est, start + s * kSecond, 6);
    for (int c = 0; c < state->ChangeCount; ++c) {
      if (state->Changes[c].Kind == kAlarmRaised) raisedAt = s;
      if (state->Changes[c].Kind == kAlarmCleared) clearedAt = s;
    }
  }
  // More than 60 s shows the one-minute delay held the raise back. Less than 180 s is the three
  // minutes the demonstration promises.
  EXPECT_GT(raisedAt, 60);
  EXPECT_LT(raisedAt, 180);
  EXPECT_GT(clearedAt, 600);
  EXPECT_LT(clearedAt, 800);
}

TEST(AlarmDemo, PinsAndScenarioNames) {
  // ParseScenario answers with an optional: an unknown name like "fire" gives none. ParsePin needs
  // a name, an "=" and a number, so a non-numeric value, an empty name or a missing "=" all fail.
  EXPECT_EQ(sim::ParseScenario("heater-failure"), sim::TScenario::HeaterFailure);
  EXPECT_FALSE(sim::ParseScenario("fire").has_value());
  const auto pin = sim::ParsePin("InAirTemp=3.5");
  ASSERT_TRUE(pin.has_value());
  EXPECT_EQ(pin->first, "InAirTemp");
  EXPECT_EQ(pin->second, "3.5");
  EXPECT_FALSE(sim::ParsePin("InAirTemp=warm").has_value());
  EXPECT_FALSE(sim::ParsePin("=3").has_value());
  EXPECT_FALSE(sim::ParsePin("InAirTemp").has_value());
}

}  // namespace
}  // namespace velk
