// SPDX-License-Identifier: MIT
#include "alarms/alarm_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/date_time.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

constexpr int kTemp = 1;  // 気温, 1 decimal, ℃
const double kStale = std::nan("");

// Room 1 in use, 気温 with limits 5 to 30 and its alarm on, a delay of one minute.
struct AlarmRig {
  AlarmRig() {
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, rooms[n]);
    rooms[1].Use = kUseCultivating;
    rooms[1].Data[kTemp].LowerLimit = 5;
    rooms[1].Data[kTemp].UpperLimit = 30;
    est[1].Use[kTemp] = 1;
    est[1].Delay = 1;
    ClearCCMTable(*table);
    ClearAlarmState(*state);
  }
  // `seconds` evaluations with the temperature at `value` (NaN: no fresh value at all).
  void Run(int seconds, double value) {
    for (int i = 0; i < seconds; ++i) {
      TCCMData& cell = table->Cell[1][kTemp];
      cell.Valid = std::isnan(value) ? 0 : 1;
      cell.Hold = std::isnan(value) ? 0 : kCCMHoldSeconds;  // a datagram every second
      cell.Value = std::isnan(value) ? 0 : value;
      EvaluateAlarms(*state, *table, rooms, est, now, reminderHours);
      for (int c = 0; c < state->ChangeCount; ++c) changes.push_back(state->Changes[c]);
      now += kSecond;
    }
  }
  int Count(int item, uint8_t kind, bool eventsOnly = false) const {
    int n = 0;
    for (const TAlarmChange& c : changes) {
      if (c.Item == item && c.Kind == kind && (!eventsOnly || c.Event)) ++n;
    }
    return n;
  }
  const TAlarmCell& Cell(int item = kTemp) const { return state->Cell[1][item]; }

  TRoomEst rooms[kRoomSlots];
  TAlarmEst est[kRoomSlots];
  std::unique_ptr<TLiveValueTable> table = std::make_unique<TLiveValueTable>();
  std::unique_ptr<TAlarmState> state = std::make_unique<TAlarmState>();
  std::vector<TAlarmChange> changes;
  double now = EncodeDateTime(2026, 12, 11, 2, 41, 0);
  int32_t reminderHours = 0;
};

struct Step {
  int Seconds;
  double Value;
};

struct RuleCase {
  const char* Name;
  double Lower, Upper;
  std::vector<Step> Steps;
  bool Raised;   // at the end
  int Raises;    // value-alarm raises seen
  int Clears;    // value-alarm clears seen
  bool Lost;     // lost reception raised at the end
  uint8_t Side;  // of the cell at the end (when raised)
};

class AlarmRuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AlarmRuleTable, FollowsTheDelayOnBothSides) {
  const RuleCase& c = GetParam();
  AlarmRig rig;
  rig.rooms[1].Data[kTemp].LowerLimit = c.Lower;
  rig.rooms[1].Data[kTemp].UpperLimit = c.Upper;
  for (const Step& s : c.Steps) rig.Run(s.Seconds, s.Value);
  EXPECT_EQ(rig.Cell().Raised == 1, c.Raised);
  EXPECT_EQ(rig.Count(kTemp, kAlarmRaised), c.Raises);
  EXPECT_EQ(rig.Count(kTemp, kAlarmCleared), c.Clears);
  EXPECT_EQ(rig.Cell(kLostAlarm).Raised == 1, c.Lost);
  if (c.Raised) {
    EXPECT_EQ(rig.Cell().Side, c.Side);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AlarmRuleTable,
    ::testing::Values(
        RuleCase{
            "RaisesAfterTheDelay", 5, 30, {{20, 10}, {60, 3.2}}, true, 1, 0, false, kSideLower},
        RuleCase{"SpikeOneSecondShorterNeverRaises",
                 5,
                 30,
                 {{59, 3.2}, {120, 10}},
                 false,
                 0,
                 0,
                 false,
                 0},
        RuleCase{
            "TwoSpikesDoNotAddUp", 5, 30, {{59, 3.2}, {1, 10}, {59, 3.2}}, false, 0, 0, false, 0},
        RuleCase{"UpperSide", 5, 30, {{60, 30.1}}, true, 1, 0, false, kSideUpper},
        RuleCase{"OnTheLimitIsInside", 5, 30, {{120, 30}, {120, 5}}, false, 0, 0, false, 0},
        RuleCase{"StaysUntilInsideForTheDelay",
                 5,
                 30,
                 {{60, 3}, {59, 10}},
                 true,
                 1,
                 0,
                 false,
                 kSideLower},
        RuleCase{"ClearsAfterTheDelayInside", 5, 30, {{60, 3}, {60, 10}}, false, 1, 1, false, 0},
        RuleCase{"OutAgainRestartsTheClearing",
                 5,
                 30,
                 {{60, 3}, {50, 10}, {1, 3}, {59, 10}},
                 true,
                 1,
                 0,
                 false,
                 kSideLower},
        RuleCase{"EqualLimitsNeverRaise", 0, 0, {{300, -5}, {300, 40}}, false, 0, 0, false, 0},
        RuleCase{"UpperBelowLowerNeverRaises", 30, 5, {{300, 20}}, false, 0, 0, false, 0},
        // No value for the delay: lost reception, and the value alarm is not counted.
        RuleCase{
            "StaleRaisesLostAndNoValueAlarm", 5, 30, {{30, 3}, {60, kStale}}, false, 0, 0, true, 0},
        RuleCase{
            "LostClearsWhenValuesReturn", 5, 30, {{60, kStale}, {1, 10}}, false, 0, 0, false, 0},
        // A gap breaks the running period: 40 s out, gap, 40 s out never makes a minute.
        RuleCase{
            "GapBreaksThePeriod", 5, 30, {{40, 3}, {5, kStale}, {40, 3}}, false, 0, 0, false, 0}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.Name); });

TEST(AlarmRules, LostSwitchOffOrRoomUnusedRaiseNothing) {
  AlarmRig off;
  off.est[1].Lost = 0;
  off.Run(120, kStale);
  EXPECT_EQ(off.Cell(kLostAlarm).Raised, 0);

  AlarmRig unused;
  unused.rooms[1].Use = kUseNone;
  unused.Run(120, 3);
  EXPECT_EQ(CountRaisedAlarms(*unused.state), 0);
}

TEST(AlarmRules, TurningTheItemOffClearsAtOnce) {
  AlarmRig rig;
  rig.Run(60, 3);
  ASSERT_EQ(rig.Cell().Raised, 1);
  rig.est[1].Use[kTemp] = 0;
  rig.Run(1, 3);
  EXPECT_EQ(rig.Cell().Raised, 0);
  EXPECT_EQ(rig.Count(kTemp, kAlarmCleared), 1);
}

TEST(AlarmRules, RaiseCarriesValueLimitAndSinceOfTheStart) {
  AlarmRig rig;
  const double start = rig.now;
  rig.Run(60, 3.2);
  ASSERT_EQ(rig.changes.size(), 1u);
  const TAlarmChange& c = rig.changes[0];
  EXPECT_EQ(c.Slot, 1);
  EXPECT_DOUBLE_EQ(c.Value, 3.2);
  EXPECT_DOUBLE_EQ(c.Limit, 5);
  EXPECT_DOUBLE_EQ(c.Since, start);
  EXPECT_EQ(FormatAlarmLine(rig.Cell(), 1, kTemp, rig.rooms[1]),
            "警報 1号棟 気温 3.2 ℃ 下限 5.0 未満 02:41から");
  EXPECT_EQ(FormatAlarmEvent(c, rig.rooms[1]), "警報: 気温 3.2℃ 下限5.0未満");
  TAlarmChange cleared = c;
  cleared.Kind = kAlarmCleared;
  EXPECT_EQ(FormatAlarmEvent(cleared, rig.rooms[1]), "警報解除: 気温");
}

TEST(AlarmRules, ActiveLinesPutLostReceptionFirst) {
  AlarmRig rig;
  rig.rooms[1].Data[kTemp].Dec = 0;
  rig.Run(60, 3);
  rig.Run(60, kStale);
  const std::vector<std::string> lines = ActiveAlarmLines(*rig.state, rig.rooms);
  ASSERT_EQ(lines.size(), 2u);
  // Dated from the last value received.
  EXPECT_EQ(lines[0], "警報 1号棟 受信途絶 02:41から");
  EXPECT_EQ(lines[1], "警報 1号棟 気温 3 ℃ 下限 5 未満 02:41から");
  // A room's own lines (the web page's) hold its alarms only.
  std::vector<std::string> room1, room2;
  AppendRoomAlarmLines(*rig.state, rig.rooms, 1, room1);
  AppendRoomAlarmLines(*rig.state, rig.rooms, 2, room2);
  EXPECT_EQ(room1, lines);
  EXPECT_TRUE(room2.empty());
}

// The last datagram at 02:41:42: its value stays fresh for three minutes, yet the room is lost
// once the delay has passed since it arrived, and the alarm is dated from it.
TEST(AlarmRules, LostReceptionFollowsTheDelayFromTheLastValue) {
  for (const int delay : {1, 2, 10}) {
    AlarmRig rig;
    rig.est[1].Lost = 1;
    rig.est[1].Delay = delay;
    const double last = EncodeDateTime(2026, 12, 11, 2, 41, 42);
    rig.now = last;
    TCCMData& cell = rig.table->Cell[1][kTemp];
    cell.Valid = 1;
    cell.Value = 10;
    cell.Hold = kCCMHoldSeconds;
    double raisedAt = 0;
    for (int i = 0; i < 900 && raisedAt == 0; ++i) {
      EvaluateAlarms(*rig.state, *rig.table, rig.rooms, rig.est, rig.now, 0);
      if (rig.Cell(kLostAlarm).Raised) raisedAt = rig.now;
      rig.now += kSecond;
      if (cell.Hold > 0 && --cell.Hold == 0) cell.Valid = 0;  // as the live table ages it
    }
    EXPECT_NEAR((raisedAt - last) / kSecond, delay * 60, 1) << delay;
    EXPECT_EQ(FormatAlarmLine(rig.Cell(kLostAlarm), 1, kLostAlarm, rig.rooms[1]),
              "警報 1号棟 受信途絶 02:41から");
    EXPECT_NEAR(rig.Cell(kLostAlarm).Since, last, kSecond);
    // The next value clears it at once, while the old one would still count as fresh.
    cell.Valid = 1;
    cell.Hold = kCCMHoldSeconds;
    EvaluateAlarms(*rig.state, *rig.table, rig.rooms, rig.est, rig.now, 0);
    EXPECT_EQ(rig.Cell(kLostAlarm).Raised, 0) << delay;
  }
}

// The clear carries the value at the clear.
TEST(AlarmRules, ClearCarriesTheValueAtTheClear) {
  AlarmRig rig;
  rig.Run(60, 3.0);
  rig.Run(60, 10.0);
  ASSERT_EQ(rig.changes.size(), 2u);
  EXPECT_EQ(rig.changes[1].Kind, kAlarmCleared);
  EXPECT_EQ(rig.changes[1].HasValue, 1);
  EXPECT_DOUBLE_EQ(rig.changes[1].Value, 10.0);
}

// The raised alarms survive a restart as they stood, and clear as they would have.
TEST(AlarmRules, RaisedAlarmsSurviveARestart) {
  AlarmRig rig;
  rig.est[1].Lost = 1;
  rig.Run(60, 3.2);
  AcknowledgeAlarms(*rig.state);
  const std::string saved = SaveRaisedAlarms(*rig.state);
  AlarmRig again;
  again.now = rig.now;
  EXPECT_EQ(RestoreRaisedAlarms(*again.state, saved + "garbage\n9,1,1,0,0,1,1,1,1\n"), 1);
  EXPECT_EQ(ActiveAlarmLines(*again.state, again.rooms), ActiveAlarmLines(*rig.state, rig.rooms));
  EXPECT_FALSE(HasUnacknowledgedAlarm(*again.state));
  again.Run(120, 3.0);
  EXPECT_TRUE(again.changes.empty());  // not raised again
  again.Run(60, 10.0);
  EXPECT_EQ(again.Count(kTemp, kAlarmCleared), 1);
}

TEST(AlarmRules, AcknowledgeHoldsUntilTheNextRaise) {
  AlarmRig rig;
  EXPECT_FALSE(AcknowledgeAlarms(*rig.state));
  rig.Run(60, 3);
  EXPECT_TRUE(HasUnacknowledgedAlarm(*rig.state));
  EXPECT_TRUE(AcknowledgeAlarms(*rig.state));
  EXPECT_FALSE(HasUnacknowledgedAlarm(*rig.state));
  EXPECT_EQ(CountRaisedAlarms(*rig.state), 1);  // the band stays until it clears
  rig.Run(60, 10);
  rig.Run(60, 3);
  EXPECT_TRUE(HasUnacknowledgedAlarm(*rig.state));
}

TEST(AlarmRules, OneReminderAfterTheHours) {
  AlarmRig rig;
  rig.reminderHours = 1;
  rig.Run(60, 3);
  rig.Run(3599, 3);
  EXPECT_EQ(rig.Count(kTemp, kAlarmReminder), 0);
  rig.Run(1, 3);
  EXPECT_EQ(rig.Count(kTemp, kAlarmReminder), 1);
  rig.Run(7200, 3);
  EXPECT_EQ(rig.Count(kTemp, kAlarmReminder), 1);
}

TEST(AlarmRules, NoReminderWhenOff) {
  AlarmRig rig;
  rig.Run(60 + 24 * 3600, 3);
  EXPECT_EQ(rig.Count(kTemp, kAlarmReminder), 0);
}

// A flapping sensor: per alarm and hour the event list gets the first raise and clear, and the
// first recurrence, marked, with its clear; every change still reaches the caller.
TEST(AlarmRules, EventsPerHourKeepTheFirstRecurrence) {
  AlarmRig rig;
  for (int i = 0; i < 60; ++i) {  // one minute out, one minute in, for two hours
    rig.Run(60, 3);
    rig.Run(60, 10);
  }
  EXPECT_EQ(rig.Count(kTemp, kAlarmRaised), 60);
  EXPECT_EQ(rig.Count(kTemp, kAlarmCleared), 60);
  std::vector<std::string> events;
  for (const TAlarmChange& c : rig.changes) {
    if (c.Event) events.push_back(FormatAlarmEvent(c, rig.rooms[1]));
  }
  const std::vector<std::string> hour = {"警報: 気温 3.0℃ 下限5.0未満", "警報解除: 気温",
                                         "警報: 気温 3.0℃ 下限5.0未満（1時間以内に再発）",
                                         "警報解除: 気温"};
  std::vector<std::string> twoHours = hour;
  twoHours.insert(twoHours.end(), hour.begin(), hour.end());
  EXPECT_EQ(events, twoHours);
}

// The room stops sending twice within the hour: both failures and both returns are in the
// history.
TEST(AlarmRules, SecondLostReceptionWithinTheHourLeavesAnEvent) {
  AlarmRig rig;
  rig.est[1].Lost = 1;
  rig.Run(10, 10);
  rig.Run(120, kStale);
  rig.Run(600, 10);
  rig.Run(120, kStale);
  rig.Run(10, 10);
  std::vector<std::string> events;
  for (const TAlarmChange& c : rig.changes) {
    if (c.Event && c.Item == kLostAlarm) events.push_back(FormatAlarmEvent(c, rig.rooms[1]));
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"警報: 受信途絶", "警報解除: 受信途絶",
                                      "警報: 受信途絶（1時間以内に再発）", "警報解除: 受信途絶"}));
}

TEST(AlarmRules, DelayIsClamped) {
  EXPECT_EQ(ClampAlarmDelay(0), 1);
  EXPECT_EQ(ClampAlarmDelay(-5), 1);
  EXPECT_EQ(ClampAlarmDelay(10), 10);
  EXPECT_EQ(ClampAlarmDelay(5000), 1440);
}

}  // namespace
}  // namespace velk
