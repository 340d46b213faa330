// SPDX-License-Identifier: MIT
#include "alarms/alarm_rules.h"

#include <cstring>

#include "base/date_format.h"
#include "base/date_time.h"
#include "base/number_format.h"

namespace velk {
namespace {

// Half a second of slack so that a clock read a little early still counts the full hour.
constexpr double kHourSlack = 0.5 * kSecond;
// One hour in the time units of `now`, built from kMinute.
constexpr double kHour = 60 * kMinute;

// A last time of 0 means never, so the first event is always due. After that, an event is due once
// an hour less the slack has passed. For example, from 10:00:00, a tick at 10:59:59.6 is due.
bool EventDue(double last, double now) {
  return last == 0 || now - last >= kHour - kHourSlack;
}

void AddChange(TAlarmState& state, int slot, int item, uint8_t kind, const TAlarmCell& cell,
               uint8_t event, double now) {
  // At most kMaxAlarmChanges changes are recorded per pass; the cell's own state changes apply
  // either way.
  if (state.ChangeCount >= kMaxAlarmChanges) return;
  TAlarmChange& c = state.Changes[state.ChangeCount++];
  c.Slot = static_cast<uint8_t>(slot);
  c.Item = static_cast<uint8_t>(item);
  c.Kind = kind;
  c.Side = cell.Side;
  c.Event = event;
  // Only item cells carry a value; Clear sets HasValue again from the live value.
  c.HasValue = item < kItemCount ? 1 : 0;
  c.Value = cell.Value;
  c.Limit = cell.Limit;
  c.Since = cell.Since;
  c.Time = now;
}

void Raise(TAlarmState& state, int slot, int item, TAlarmCell& cell, double now) {
  cell.Raised = 1;
  cell.Acknowledged = 0;
  cell.ReminderSent = 0;
  cell.InSeconds = 0;
  // Since takes OutSince, the start of the out-of-range or silent period. RaisedAt is the moment
  // of the raise, from which CheckReminder counts.
  cell.Since = cell.OutSince;
  cell.RaisedAt = now;
  uint8_t event = kNoEvent;
  // The first raise in an hour gets an event, and one repeat within that hour gets a recurrence
  // event; later repeats get none until an hour has passed. For example, raises at 10:00, 10:20
  // and 10:40 give event, recurrence and nothing.
  if (EventDue(cell.LastRaiseEvent, now)) {
    event = kEvent;
    cell.LastRaiseEvent = now;
    cell.RepeatEvent = 0;
  } else if (!cell.RepeatEvent) {
    // The history keeps that it failed again, though not every time.
    event = kEventRecurrence;
    cell.RepeatEvent = 1;
  }
  // OpenEvent marks a raise in the event list that still waits for its clear.
  if (event != kNoEvent) cell.OpenEvent = 1;
  AddChange(state, slot, item, kAlarmRaised, cell, event, now);
}

// `live` is the item's value at the clear, or null when there is none.
void Clear(TAlarmState& state, int slot, int item, TAlarmCell& cell, double now,
           const TCCMData* live = nullptr) {
  if (cell.Raised) {
    // A raise in the event list always gets its clear, so that the list never shows an alarm
    // standing that has cleared.
    const uint8_t event = EventDue(cell.LastClearEvent, now) || cell.OpenEvent ? kEvent : kNoEvent;
    if (event != kNoEvent) {
      cell.LastClearEvent = now;
      cell.OpenEvent = 0;
    }
    AddChange(state, slot, item, kAlarmCleared, cell, event, now);
    // The value at the clear replaces the one at the raise; without a valid live value the change
    // has none.
    TAlarmChange& c = state.Changes[state.ChangeCount - 1];
    c.HasValue = live && live->Valid == 1 ? 1 : 0;
    if (c.HasValue) c.Value = live->Value;
  }
  // The counters are reset even when the cell was not raised, so a period still counting is
  // dropped.
  cell.Raised = 0;
  cell.Acknowledged = 0;
  cell.ReminderSent = 0;
  cell.OutSeconds = 0;
  cell.InSeconds = 0;
}

void CheckReminder(TAlarmState& state, int slot, int item, TAlarmCell& cell, double now,
                   int32_t reminderHours) {
  // At most one reminder per raise, and reminderHours of 0 or less turns reminders off. For
  // example, with 2 hours and a raise at 10:00, the reminder goes out at the first tick from
  // 11:59:59.5 on.
  if (!cell.Raised || cell.ReminderSent || reminderHours <= 0) return;
  if (now - cell.RaisedAt < reminderHours * kHour - kHourSlack) return;
  cell.ReminderSent = 1;
  // Event 0 makes Evaluate's `c.Event && addEvent_` test false, so a reminder never reaches the
  // event list.
  AddChange(state, slot, item, kAlarmReminder, cell, 0, now);
}

void EvaluateLost(TAlarmState& state, int slot, const TLiveValueTable& table, bool on,
                  uint32_t delaySeconds, double now) {
  TAlarmCell& cell = state.Cell[slot][kLostAlarm];
  bool anyFresh = false;
  uint32_t hold = 0;  // seconds left of the freshest value
  for (int j = 0; j < kItemCount; ++j) {
    const TCCMData& c = table.Cell[slot][j];
    if (c.Valid == 1) {
      anyFresh = true;
      // Hold is the seconds of freshness left, so the largest Hold belongs to the newest value.
      hold = c.Hold > hold ? c.Hold : hold;
    }
  }
  // A value stays fresh for three minutes after it arrived: its age, not its freshness, tells
  // how long the room has been silent.
  const uint32_t age = hold < kCCMHoldSeconds ? kCCMHoldSeconds - hold : 0;
  if (anyFresh) cell.LastHeard = now - age * kSecond;
  // The cell clears when switched off, or while a value younger than the delay exists. A fresh but
  // older value lets the count go on.
  if (!on || (anyFresh && age < delaySeconds)) {
    Clear(state, slot, kLostAlarm, cell, now);
    return;
  }
  // A raised lost alarm waits here until the branch above clears it.
  if (cell.Raised) return;
  // Counted and dated from the last value received; with none since the start, from the start.
  if (cell.OutSeconds == 0) cell.OutSince = cell.LastHeard > 0 ? cell.LastHeard : now;
  cell.Side = kSideLost;
  cell.Value = 0;
  cell.Limit = 0;
  ++cell.OutSeconds;
  // Half a second of slack absorbs an early clock. For example, with a delay of 600 s and the last
  // value at 10:00:00, the raise comes at the first tick from 10:09:59.5 on.
  if (now - cell.OutSince >= (delaySeconds - 0.5) * kSecond) {
    Raise(state, slot, kLostAlarm, cell, now);
  }
}

void EvaluateItem(TAlarmState& state, int slot, int item, const TCCMData& live,
                  const TDataEst& data, bool on, uint32_t delaySeconds, double now) {
  TAlarmCell& cell = state.Cell[slot][item];
  // Limits count only where the upper one is above the lower one, as in the grid's colours.
  if (!on || !(data.UpperLimit > data.LowerLimit)) {
    Clear(state, slot, item, cell, now, &live);
    return;
  }
  if (live.Valid != 1) {
    // Only a fresh value counts: a gap breaks a running period on either side.
    if (cell.Raised) {
      cell.InSeconds = 0;
    } else {
      cell.OutSeconds = 0;
    }
    return;
  }
  const double v = live.Value;
  uint8_t side = kSideNone;
  double limit = 0;
  if (v > data.UpperLimit) {
    side = kSideUpper;
    limit = data.UpperLimit;
  } else if (v < data.LowerLimit) {
    side = kSideLower;
    limit = data.LowerLimit;
  }
  if (side != kSideNone) {
    // OutSince marks the first out-of-range tick. While raised, side, limit and value follow every
    // tick, so the band shows the newest value.
    if (!cell.Raised && cell.OutSeconds == 0) cell.OutSince = now;
    cell.Side = side;
    cell.Limit = limit;
    cell.Value = v;
    cell.InSeconds = 0;
    // OutSeconds counts fresh out-of-range ticks. With a delay of 1 minute (60 s), the 60th tick
    // in a row raises the alarm.
    if (!cell.Raised && ++cell.OutSeconds >= delaySeconds) Raise(state, slot, item, cell, now);
    return;
  }
  if (!cell.Raised) {
    cell.OutSeconds = 0;
    return;
  }
  // Clearing needs the same count of in-range ticks. Any out-of-range tick sets InSeconds back to
  // 0 above.
  if (++cell.InSeconds >= delaySeconds) Clear(state, slot, item, cell, now, &live);
}

std::string FormatValue(double v, const TDataEst& data) {
  return FormatFixed(v, data.Dec);
}

}  // namespace

// Keeps a delay in minutes within [kAlarmDelayMin, kAlarmDelayMax].
int32_t ClampAlarmDelay(int32_t minutes) {
  if (minutes < kAlarmDelayMin) return kAlarmDelayMin;
  if (minutes > kAlarmDelayMax) return kAlarmDelayMax;
  return minutes;
}

void ClearAlarmState(TAlarmState& state) {
  // Zeroes every flag, counter and time; EventDue reads a time of 0 as never.
  std::memset(&state, 0, sizeof state);
}

void EvaluateAlarms(TAlarmState& state, const TLiveValueTable& table,
                    const TRoomEst (&rooms)[kRoomSlots], const TAlarmEst (&est)[kRoomSlots],
                    double now, int32_t reminderHours) {
  // The last pass's changes are dropped here, so a caller must read them before the next call.
  state.ChangeCount = 0;
  // Slot 0 is skipped; rooms run from 1 to kRoomSlots - 1.
  for (int s = 1; s < kRoomSlots; ++s) {
    const bool used = rooms[s].Use != kUseNone;
    // The delay is set in minutes and counted in seconds: 3 gives 180. The same delay serves the
    // lost alarm and the items.
    const uint32_t delay = static_cast<uint32_t>(ClampAlarmDelay(est[s].Delay)) * 60;
    EvaluateLost(state, s, table, used && est[s].Lost != 0, delay, now);
    // While the room is silent its items are left as they stand.
    if (!state.Cell[s][kLostAlarm].Raised) {
      for (int j = 0; j < kItemCount; ++j) {
        EvaluateItem(state, s, j, table.Cell[s][j], rooms[s].Data[j], used && est[s].Use[j] != 0,
                     delay, now);
      }
    }
    // Every cell is checked for a reminder, including the lost one and the items of a silent room.
    for (int j = 0; j < kAlarmCells; ++j) {
      CheckReminder(state, s, j, state.Cell[s][j], now, reminderHours);
    }
  }
}

bool AcknowledgeAlarms(TAlarmState& state) {
  bool any = false;
  for (auto& room : state.Cell) {
    for (TAlarmCell& cell : room) {
      if (cell.Raised && !cell.Acknowledged) {
        cell.Acknowledged = 1;
        any = true;
      }
    }
  }
  return any;
}

int CountRaisedAlarms(const TAlarmState& state) {
  int n = 0;
  for (const auto& room : state.Cell) {
    for (const TAlarmCell& cell : room) n += cell.Raised ? 1 : 0;
  }
  return n;
}

bool HasUnacknowledgedAlarm(const TAlarmState& state) {
  for (const auto& room : state.Cell) {
    for (const TAlarmCell& cell : room) {
      if (cell.Raised && !cell.Acknowledged) return true;
    }
  }
  return false;
}

// Writes one CSV line per raised cell: slot, item, side, acknowledged, reminder sent, since,
// raised at, value and limit. Counters and event times are not kept.
std::string SaveRaisedAlarms(const TAlarmState& state) {
  std::string out;
  for (int s = 1; s < kRoomSlots; ++s) {
    for (int j = 0; j < kAlarmCells; ++j) {
      const TAlarmCell& c = state.Cell[s][j];
      if (!c.Raised) continue;
      out += std::to_string(s) + "," + std::to_string(j) + "," + std::to_string(c.Side) + "," +
             std::to_string(c.Acknowledged) + "," + std::to_string(c.ReminderSent) + "," +
             FormatFloat(c.Since) + "," + FormatFloat(c.RaisedAt) + "," + FormatFloat(c.Value) +
             "," + FormatFloat(c.Limit) + "\n";
    }
  }
  return out;
}

// Returns how many cells were restored. A line with a wrong field count, a number that does not
// parse, a slot or item out of range, or an unknown side is skipped.
int RestoreRaisedAlarms(TAlarmState& state, std::string_view text) {
  int restored = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string_view f[9];
    int n = 0;
    while (n < 9) {
      const size_t comma = line.find(',');
      f[n++] = line.substr(0, comma);
      if (comma == std::string_view::npos) break;
      line = line.substr(comma + 1);
    }
    int32_t slot, item, side, ack, reminder;
    double since, raisedAt, value, limit;
    if (n != 9 || !TryParseInt(f[0], slot) || !TryParseInt(f[1], item) ||
        !TryParseInt(f[2], side) || !TryParseInt(f[3], ack) || !TryParseInt(f[4], reminder) ||
        !TryParseFloat(f[5], since) || !TryParseFloat(f[6], raisedAt) ||
        !TryParseFloat(f[7], value) || !TryParseFloat(f[8], limit) || slot < 1 ||
        slot >= kRoomSlots || item < 0 || item >= kAlarmCells || side < kSideLower ||
        side > kSideLost) {
      continue;
    }
    TAlarmCell& c = state.Cell[slot][item];
    c.Raised = 1;
    c.Side = static_cast<uint8_t>(side);
    c.Acknowledged = ack ? 1 : 0;
    c.ReminderSent = reminder ? 1 : 0;
    c.Since = since;
    c.OutSince = since;
    c.RaisedAt = raisedAt;
    // A raise again within an hour of the restored one counts as a repeat in EventDue.
    c.LastRaiseEvent = raisedAt;
    c.OpenEvent = 1;  // its clear reaches the event list
    c.Value = value;
    c.Limit = limit;
    // With the counters at zero, clearing needs the full delay of in-range ticks after the
    // restart.
    c.OutSeconds = 0;
    c.InSeconds = 0;
    ++restored;
  }
  return restored;
}

std::string AlarmItemName(int item, const TRoomEst& room) {
  if (item == kLostAlarm) return "受信途絶";
  // Any other index gives an empty name.
  if (item < 0 || item >= kItemCount) return {};
  return room.Data[item].Name;
}

std::string FormatAlarmLine(const TAlarmCell& cell, int slot, int item, const TRoomEst& room) {
  std::string line = "警報 " + std::to_string(slot) + "号棟 " + AlarmItemName(item, room);
  if (item != kLostAlarm && item >= 0 && item < kItemCount) {
    const TDataEst& data = room.Data[item];
    line += " " + FormatValue(cell.Value, data) + " " + data.Unit;
    if (cell.Side == kSideLower) line += " 下限 " + FormatValue(cell.Limit, data) + " 未満";
    if (cell.Side == kSideUpper) line += " 上限 " + FormatValue(cell.Limit, data) + " 超過";
  }
  // The band line ends with the start of the out-of-range period, not the raise time.
  line += " " + FormatDateTime(kFmtClock, cell.Since) + "から";
  return line;
}

std::vector<std::string> ActiveAlarmLines(const TAlarmState& state,
                                          const TRoomEst (&rooms)[kRoomSlots]) {
  std::vector<std::string> lines;
  for (int s = 1; s < kRoomSlots; ++s) AppendRoomAlarmLines(state, rooms, s, lines);
  return lines;
}

void AppendRoomAlarmLines(const TAlarmState& state, const TRoomEst (&rooms)[kRoomSlots], int slot,
                          std::vector<std::string>& lines) {
  if (slot < 1 || slot >= kRoomSlots) return;
  for (int j = 0; j < kAlarmCells; ++j) {
    // The lost-reception line first: the room's values are not checked while it stands.
    const int item = (j + kLostAlarm) % kAlarmCells;
    const TAlarmCell& cell = state.Cell[slot][item];
    if (cell.Raised) lines.push_back(FormatAlarmLine(cell, slot, item, rooms[slot]));
  }
}

std::string FormatAlarmEvent(const TAlarmChange& change, const TRoomEst& room) {
  const std::string name = AlarmItemName(change.Item, room);
  // A clear's event text carries the name only, without a value.
  if (change.Kind == kAlarmCleared) return "警報解除: " + name;
  std::string text = "警報: " + name;
  if (change.Item < kItemCount) {
    const TDataEst& data = room.Data[change.Item];
    text += " " + FormatValue(change.Value, data) + data.Unit;
    if (change.Side == kSideLower) text += " 下限" + FormatValue(change.Limit, data) + "未満";
    if (change.Side == kSideUpper) text += " 上限" + FormatValue(change.Limit, data) + "超過";
  }
  // The recurrence note goes only on raises.
  if (change.Kind == kAlarmRaised && change.Event == kEventRecurrence) {
    text += "（1時間以内に再発）";
  }
  return text;
}

}  // namespace velk
