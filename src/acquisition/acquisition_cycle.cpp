// SPDX-License-Identifier: MIT
#include "acquisition/acquisition_cycle.h"

#include <algorithm>
#include <cstring>

#include "base/date_format.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/pending_writes.h"
#include "store/record_csv.h"
#include "store/record_ring.h"
#include "store/record_stats.h"
#include "store/system_log.h"

namespace velk {

void SampleCCMTable(TAcquisitionState& state, const TLiveValueTable& table,
                    const TRoomEst (&rooms)[kRoomSlots]) {
  for (int s = 1; s < kRoomSlots; ++s) {
    if (rooms[s].Use == kUseNone || state.Held[s]) continue;
    for (int j = 0; j < kItemCount; ++j) {
      const TCCMData& cell = table.Cell[s][j];
      if (cell.Valid != 1) continue;
      TCCMSum& a = state.Sum[s][j];
      const double v = cell.Value;
      if (a.HasData == 0) {
        a.Max = v;
        a.Min = v;
      }
      a.HasData = 1;
      a.Sum += v;
      a.Count += 1;
      if (v > a.Max) a.Max = v;
      if (v < a.Min) a.Min = v;
    }
  }
}

void UpdateLiveRecord(TStores& stores, const TLiveValueTable& table, TDateTime now) {
  for (int s = 1; s < kRoomSlots; ++s) {
    if (stores.RoomEst[s].Use == kUseNone) continue;
    TRecDat& live = stores.Dat(s).Rec[0];
    live.Time = now;
    for (int j = 0; j < kItemCount; ++j) {
      const TCCMData& cell = table.Cell[s][j];
      const float v = static_cast<float>(cell.Value);
      live.Item[j] = TItemStat{cell.Valid, v, v, v};
    }
  }
}

void ShiftRecords(TRoomDat& store) {
  // One block move: position i takes position i - 1 for i = 105,119 down to 2.
  std::memmove(&store.Rec[2], &store.Rec[1], sizeof(TRecDat) * (kRingLast - 1));
}

std::string GetTodayEventText(const TRoomEventDat& events, TDateTime today) {
  std::string text;
  for (const TEventBase& e : events.Event) {
    if (e.Date != 0 && DateOf(e.Date) == today) {
      text += ' ';
      text += e.Text;
    }
  }
  return text;
}

namespace {

constexpr int64_t kPeriodMs = 300'000;

// The five-minute period a moment falls in, counted from day 0; a closing made in minute 15:55
// and the 15:55 boundary itself share a period.
int64_t PeriodIndex(TDateTime t) {
  return ToMilliseconds(t) / kPeriodMs;
}

TDateTime PeriodStart(int64_t period) {
  return static_cast<double>(period * kPeriodMs) / kMsPerDay;
}

// An empty-celled record standing for the period of `at` (a grid record).
bool IsEmptyRecordOf(const TRecDat& rec, TDateTime at) {
  if (rec.Time == 0 || PeriodIndex(rec.Time) != PeriodIndex(at)) return false;
  for (const TItemStat& cell : rec.Item) {
    if (cell.Valid == 1) return false;
  }
  return true;
}

// The newest record line in the room's monthly files: that of the month of `now`, or of the month
// after it when the clock was set back across a month's end.
TDateTime NewestFileRecord(const TAppEnv& env, int slot, TDateTime now) {
  const TDateTime thisMonth = LastMonthRecordTime(env, slot, now);
  const TDateParts p = DecodeDateTime(now);
  const TDateTime nextMonth =
      p.Month == 12 ? EncodeDate(p.Year + 1, 1, 1) : EncodeDate(p.Year, p.Month + 1, 1);
  return std::max(thisMonth, LastMonthRecordTime(env, slot, nextMonth));
}

// The newest record line still waiting for the room's monthly file (a full disk), or for its
// record CSV file when `csv` is set.
TDateTime NewestWaitingRecord(const TAppEnv& env, const TPendingWrites& pending, int slot,
                              bool csv) {
  TDateTime newest = 0;
  TRecDat rec;
  TDateTime time = 0;
  for (const TPendingLine& l : pending.Lines) {
    if (l.Slot != slot) continue;
    const std::string_view line = std::string_view(l.Line).substr(0, l.Line.find_first_of("\r\n"));
    if (l.Kind == TPendingKind::MonthRecord && ParseMonthRecordLine(env, line, rec)) {
      newest = std::max(newest, rec.Time);
    } else if (csv && l.Kind == TPendingKind::RecordCsv && ParseRecordCsvTime(line, time)) {
      newest = std::max(newest, time);
    }
  }
  return newest;
}

// The newest closed record of a room in use, read from its files (and what waits for them, the
// last run's included) once per process. A cultivating room's record CSV file counts too: after
// a reboot while the disk was full, its line of a period may be written while the monthly file's
// line, which waited in the spill file, is gone.
TDateTime& KnownLastClosed(const TAppEnv& env, TStores& stores, TAcquisitionState& state, int slot,
                           TDateTime now) {
  if (!state.LastClosedRead[slot]) {
    state.LastClosedRead[slot] = true;
    ResumePendingWrites(env, stores.Pending);
    const bool csv = stores.RoomEst[slot].Use == kUseCultivating;
    state.LastClosed[slot] = std::max({state.LastClosed[slot], NewestFileRecord(env, slot, now),
                                       NewestWaitingRecord(env, stores.Pending, slot, csv),
                                       csv ? LastRecordCsvTime(env, slot) : TDateTime{0}});
  }
  return state.LastClosed[slot];
}

// Puts the records written for the periods after the ring's newest one and before that of `at`
// into the ring, newest at 1, with empty records for the periods the files have none of. A
// start-up load leaves out what was written for periods after the clock's (it was set back); the
// ring takes them when the clock has passed them again, so that it keeps one record per period.
void RestoreWrittenRecords(const TAppEnv& env, const TPendingWrites& pending, int slot,
                           TRoomDat& store, TDateTime at) {
  const int64_t to = PeriodIndex(at);
  const int64_t from = std::max(PeriodIndex(store.Rec[1].Time) + 1, to - kRingLast);
  const std::vector<TRecDat> written =
      ReadRecordsBetween(env, slot, &pending, PeriodStart(from), PeriodStart(to));
  size_t w = 0;
  for (int64_t period = from; period < to; ++period) {
    ShiftRecords(store);
    while (w < written.size() && PeriodIndex(written[w].Time) < period) ++w;
    if (w < written.size() && PeriodIndex(written[w].Time) == period) {
      store.Rec[1] = written[w];
    } else {
      ClearRecord(store.Rec[1]);
      store.Rec[1].Time = PeriodStart(period);
    }
  }
}

// Closes the running period of room `s` into a record stamped `at`; false when the room is not
// in use or that period was closed already.
bool CloseRoomAt(const TAppEnv& env, TStores& stores, TAcquisitionState& state, int s,
                 TDateTime at) {
  const TRoomEst& room = stores.RoomEst[s];
  TCCMSum(&sums)[kItemCount] = state.Sum[s];
  if (room.Use == kUseNone) {
    for (TCCMSum& a : sums) a = TCCMSum{};
    return false;
  }
  // Closed already (by the run before a restart, or before the clock was set back): the
  // samples taken since go on into the next period.
  // The ring's newest record counts too: the empty record a load or a jump gave a period.
  TDateTime& lastClosed = KnownLastClosed(env, stores, state, s, at);
  TRoomDat& store = stores.Dat(s);
  if (store.Rec[1].Time != 0 && PeriodIndex(lastClosed) > PeriodIndex(store.Rec[1].Time) &&
      PeriodIndex(at) > PeriodIndex(lastClosed)) {
    RestoreWrittenRecords(env, stores.Pending, s, store, at);
  }
  lastClosed = std::max(lastClosed, store.Rec[1].Time);
  if (lastClosed != 0 && PeriodIndex(at) <= PeriodIndex(lastClosed)) return false;
  lastClosed = at;
  if (store.FirstTime == 0) store.FirstTime = at;
  store.LastTime = at;
  stores.RoomInfo[s].StartDate = store.FirstTime;
  stores.RoomInfo[s].LastDate = store.LastTime;
  // Position 1 may hold the empty record the start-up load or a jump gave this very period;
  // the closing takes its place, so that the ring keeps one record per period.
  if (!IsEmptyRecordOf(store.Rec[1], at)) ShiftRecords(store);
  TRecDat& rec = store.Rec[1];
  rec.Time = at;
  for (int j = 0; j < kItemCount; ++j) {
    TCCMSum& a = sums[j];
    TItemStat& cell = rec.Item[j];
    cell.Valid = a.HasData;
    // An item without samples keeps whatever the position held; only Valid says it is empty.
    if (a.HasData == 1) {
      cell.Avg = static_cast<float>(a.Sum / a.Count);
      cell.Max = static_cast<float>(a.Max);
      cell.Min = static_cast<float>(a.Min);
    }
    a = TCCMSum{};
  }
  WriteMonthRecord(env, stores.Pending, s, rec);
  if (room.Use == kUseCultivating) {
    const TDateParts p = DecodeDateTime(at);
    const std::string memo =
        p.Hour == 23 && p.Minute == 55 ? GetTodayEventText(stores.RoomEvent[s], DateOf(at)) : "";
    WriteRecordCsv(env, stores.Pending, s, memo, rec);
  }
  if (state.RecordClosed) state.RecordClosed(s, rec);
  return true;
}

// Closes the running period of every room in use into a record stamped `at`.
void CloseRecordsAt(const TAppEnv& env, TStores& stores, TAcquisitionState& state, TDateTime at) {
  for (int s = 1; s < kRoomSlots; ++s) CloseRoomAt(env, stores, state, s, at);
}

// Holds the rooms whose newest closed record lies in a period after the clock's, and writes one
// log line when the last hold ends.
void UpdateHolds(const TAppEnv& env, TStores& stores, TAcquisitionState& state, TDateTime now) {
  bool any = false;
  for (int s = 1; s < kRoomSlots; ++s) {
    state.Held[s] = false;
    if (stores.RoomEst[s].Use == kUseNone) continue;
    TDateTime& last = KnownLastClosed(env, stores, state, s, now);
    last = std::max(last, stores.Dat(s).Rec[1].Time);
    state.Held[s] = last != 0 && PeriodIndex(now) < PeriodIndex(last);
    any = any || state.Held[s];
  }
  if (any && state.HeldSince == 0) state.HeldSince = now;
  if (!any && state.HeldSince != 0) {
    WriteSystemLog(env, "CCMCtrl: 時計が戻されたため記録済みの時刻まで記録を休止: " +
                            FormatDateTime("yyyy/mm/dd hh:nn:ss", state.HeldSince) + " から " +
                            FormatDateTime("yyyy/mm/dd hh:nn:ss", now) + " まで");
    state.HeldSince = 0;
  }
}

}  // namespace

void CloseFiveMinuteRecord(const TAppEnv& env, TStores& stores, TAcquisitionState& state) {
  CloseRecordsAt(env, stores, state, env.Now());
}

void CloseJumpedPeriods(const TAppEnv& env, TStores& stores, TAcquisitionState& state,
                        TDateTime before) {
  const TDateTime now = env.Now();
  const int64_t first = PeriodIndex(before) + 1;  // the first boundary passed
  const int64_t current = PeriodIndex(now);
  for (int s = 1; s < kRoomSlots; ++s) {
    // That boundary was written already (the clock had been set back behind it): the samples
    // go into the period after the newest written one, when the jump passed its boundary too.
    if (!CloseRoomAt(env, stores, state, s, PeriodStart(first)) &&
        stores.RoomEst[s].Use != kUseNone) {
      const int64_t next = PeriodIndex(state.LastClosed[s]) + 1;
      if (next > first && next <= current) CloseRoomAt(env, stores, state, s, PeriodStart(next));
    }
  }
  for (int s = 1; s < kRoomSlots; ++s) {
    if (stores.RoomEst[s].Use == kUseNone) continue;
    // Empty records for the periods after the newest one up to the running period, newest at 1.
    TRoomDat& store = stores.Dat(s);
    const int64_t newest = store.Rec[1].Time != 0 ? PeriodIndex(store.Rec[1].Time) : current;
    const int64_t empty = std::min<int64_t>(current - newest, kRingLast);
    if (empty <= 0) continue;
    const int n = static_cast<int>(empty);
    MoveRecordBlock(store, 1, kRingLast, -n);
    for (int r = 1; r <= n; ++r) {
      ClearRecord(store.Rec[r]);
      store.Rec[r].Time = PeriodStart(current - (r - 1));
    }
    state.LastClosed[s] = std::max(state.LastClosed[s], store.Rec[1].Time);
  }
}

void RunSecondStep(TAcquisitionContext& ctx) {
  StepRecvCount(ctx.Receiver, ctx.Status);
  // Lines the files could not take are tried again every second, between closings too.
  RetryPendingWrites(ctx.Env, ctx.Stores.Pending);
  if (ctx.Stores.RoomEstChanged == 1) {
    ctx.Stores.RoomEstChanged = 0;
    SetupCCMTable(ctx.Table, ctx.Stores.RoomEst);
  }
  const TDateTime now = ctx.Env.Now();
  const TDateParts p = DecodeDateTime(now);
  const int m = p.Minute;
  TAcquisitionState& state = ctx.State;
  const TDateTime before = state.LastStep;
  state.LastStep = now;
  const bool newMinute = m != state.LastMinute;
  const bool boundaryMinute = newMinute && m % 5 == 0;
  // A forward jump: a boundary passed without a step in its minute, or more than one passed.
  const bool jumped = before != 0 && PeriodIndex(now) > PeriodIndex(before) &&
                      !(boundaryMinute && PeriodIndex(now) == PeriodIndex(before) + 1);
  if (jumped) {
    CloseJumpedPeriods(ctx.Env, ctx.Stores, state, before);
    // The daily records of the nights passed during the jump.
    if (DateOf(now) != DateOf(before)) {
      for (int s = 0; s < kRoomSlots; ++s) BuildDailyRecords(ctx.Stores.Dat(s));
    }
  } else if (newMinute) {
    if (boundaryMinute) CloseFiveMinuteRecord(ctx.Env, ctx.Stores, state);
    if (p.Hour == 0 && m >= 1 && m <= 6) BuildDailyRecords(ctx.Stores.Dat(m - 1));
  }
  UpdateHolds(ctx.Env, ctx.Stores, state, now);
  SampleCCMTable(state, ctx.Table, ctx.Stores.RoomEst);
  UpdateLiveRecord(ctx.Stores, ctx.Table, now);
  AgeCCMTable(ctx.Table, ctx.Stores.RoomEst, ctx.Status);
  state.LastMinute = m;
}

}  // namespace velk
