// SPDX-License-Identifier: MIT
// Alarms on the live values: a value outside its limits, or a room that stopped sending, held
// for the room's delay before it is raised and for the same delay before it clears. Evaluated
// once a second over fixed-size state, without allocation or file access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/live_value_table.h"
#include "store/room_data.h"

namespace velk {

// Settings of one room's alarms (RoomEst<N>.ini, section [alarm]).
struct TAlarmEst {
  uint8_t Use[kItemCount] = {};  // 1 = the item's alarm is on
  int32_t Delay = 10;            // minutes, 1 to 1440
  uint8_t Lost = 1;              // 1 = alarm when the room stops sending
};

inline constexpr int32_t kAlarmDelayMin = 1;
inline constexpr int32_t kAlarmDelayMax = 1440;
// The delay as it is used: out-of-range values are brought to the nearest bound.
int32_t ClampAlarmDelay(int32_t minutes);

// Index of the lost-reception alarm beside the ten items.
inline constexpr int kLostAlarm = kItemCount;
inline constexpr int kAlarmCells = kItemCount + 1;

enum TAlarmSide : uint8_t { kSideNone = 0, kSideLower = 1, kSideUpper = 2, kSideLost = 3 };
enum TAlarmChangeKind : uint8_t { kAlarmRaised = 0, kAlarmCleared = 1, kAlarmReminder = 2 };
// The event list gets per alarm and hour one raise and its clear, and of the raises that follow
// within the hour the first one, marked as a recurrence, with its clear; the rest only the log.
enum TAlarmEventMark : uint8_t { kNoEvent = 0, kEvent = 1, kEventRecurrence = 2 };

// The state of one alarm (an item of a room, or the room's lost reception).
struct TAlarmCell {
  uint8_t Raised;
  uint8_t Acknowledged;  // raised and acknowledged by the grower
  uint8_t ReminderSent;
  uint8_t Side;           // TAlarmSide of the raised alarm, or of the running out-of-limit count
  uint32_t OutSeconds;    // consecutive evaluations outside the limits (or without any value)
  uint32_t InSeconds;     // consecutive evaluations inside the limits while raised
  double Value;           // the newest fresh value while out or raised
  double Limit;           // the limit crossed
  double OutSince;        // first evaluation of the running out-of-limit period (date value)
  double Since;           // start of the period that raised the alarm
  double RaisedAt;        // moment of raising (for the reminder)
  double LastRaiseEvent;  // last raise that became an event (0 = none)
  double LastClearEvent;  // last clear that became an event (0 = none)
  uint8_t RepeatEvent;    // a raise within the hour after LastRaiseEvent became an event
  uint8_t OpenEvent;      // the newest event of the alarm is a raise (its clear is written too)
  double LastHeard;       // lost reception: the newest value's arrival (0 = none seen yet)
};

// What one evaluation raised, cleared or reminded of.
struct TAlarmChange {
  uint8_t Slot;
  uint8_t Item;  // 0 to 9, or kLostAlarm
  uint8_t Kind;  // TAlarmChangeKind
  uint8_t Side;
  uint8_t Event;     // TAlarmEventMark: whether (and how) the change becomes an event
  uint8_t HasValue;  // a clear: 1 when Value is the value at the clear
  double Value;      // a raise: the value that raised; a clear: the value at the clear
  double Limit;
  double Since;
  double Time;
};

inline constexpr int kMaxAlarmChanges = kRoomSlots * kAlarmCells;

struct TAlarmState {
  TAlarmCell Cell[kRoomSlots][kAlarmCells];
  TAlarmChange Changes[kMaxAlarmChanges];  // of the last evaluation
  int32_t ChangeCount;
};

void ClearAlarmState(TAlarmState& state);

// One evaluation (once a second) for room slots 1 to 5 from the live value table; the changes
// land in state.Changes. `reminderHours` 0 sends no reminder. A room is lost when no value of it
// has arrived for the delay, counted from the newest value's arrival.
void EvaluateAlarms(TAlarmState& state, const TLiveValueTable& table,
                    const TRoomEst (&rooms)[kRoomSlots], const TAlarmEst (&est)[kRoomSlots],
                    double now, int32_t reminderHours);

// Marks every raised alarm acknowledged; true when one was not yet.
bool AcknowledgeAlarms(TAlarmState& state);
int CountRaisedAlarms(const TAlarmState& state);
// A raised alarm the grower has not acknowledged yet (the beep runs while this holds).
bool HasUnacknowledgedAlarm(const TAlarmState& state);

// The raised alarms as text, one line each, so that a restart goes on with them instead of
// raising (and sending) them again; and back. Lines that do not read are skipped.
std::string SaveRaisedAlarms(const TAlarmState& state);
// Returns the number of alarms taken up.
int RestoreRaisedAlarms(TAlarmState& state, std::string_view text);

// Texts. Values and limits carry the item's decimals.
// "警報 1号棟 気温 3.2 ℃ 下限 5.0 未満 02:41から" (a line of the band).
std::string FormatAlarmLine(const TAlarmCell& cell, int slot, int item, const TRoomEst& room);
// The lines of every raised alarm, rooms and items in order (for the band and other readers).
std::vector<std::string> ActiveAlarmLines(const TAlarmState& state,
                                          const TRoomEst (&rooms)[kRoomSlots]);
// The lines of one room's raised alarms, the lost-reception line first.
void AppendRoomAlarmLines(const TAlarmState& state, const TRoomEst (&rooms)[kRoomSlots], int slot,
                          std::vector<std::string>& lines);
// The event text: "警報: 気温 3.2℃ 下限5.0未満", "警報解除: 気温", "警報: 受信途絶", and
// "警報: 受信途絶（1時間以内に再発）" for a marked recurrence.
std::string FormatAlarmEvent(const TAlarmChange& change, const TRoomEst& room);
// The item's name, or "受信途絶" for the lost-reception alarm.
std::string AlarmItemName(int item, const TRoomEst& room);

}  // namespace velk
