// SPDX-License-Identifier: MIT
// The steps of the acquisition cycle that need no window: the once-a-second sampling of live
// values into the running 5-minute sums, the live record, the 5-minute closing with its appends
// to the monthly and record CSV files, and the nightly rebuild of daily records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "acquisition/ccm_parser.h"
#include "acquisition/live_value_table.h"
#include "base/app_env.h"
#include "store/month_files.h"
#include "store/stores.h"

namespace velk {

// The running 5-minute accumulator of one room slot and item.
struct TCCMSum {
  uint8_t HasData;
  double Sum;
  double Max;
  double Min;
  int32_t Count;
};

// Counters of the cycle and the accumulators (row 0 stays reset).
struct TAcquisitionState {
  int32_t StartTicks = 20;  // 100 ms ticks left before the start-up load
  int32_t TickCount = 0;    // ticks since the last once-a-second step
  int32_t LastMinute = 0;   // clock minute seen by the previous once-a-second step
  // Time of the newest closed record of each room slot: from the room's monthly files once in
  // this process (at its first step in use or first closing), then from every closing and every
  // period a clock jump passed; 0 while not known.
  TDateTime LastClosed[kRoomSlots] = {};
  bool LastClosedRead[kRoomSlots] = {};
  // A room whose clock stands in a period older than its newest closed record (the clock was set
  // back) takes no samples until the clock reaches that period again.
  bool Held[kRoomSlots] = {};
  TDateTime HeldSince = 0;  // the first step of the running hold (0 = none)
  TDateTime LastStep = 0;   // clock time of the previous once-a-second step (0 = none yet)
  TCCMSum Sum[kRoomSlots][kItemCount] = {};
  // The start-up load has run to its end (alarms and reports wait for it).
  bool Loaded = false;
  // Called at each closing for every room in use, after the record's file appends; set by the
  // composition root (the export of records).
  std::function<void(int slot, const TRecDat& record)> RecordClosed;
};

// Everything the once-a-second step reads and writes.
struct TAcquisitionContext {
  const TAppEnv& Env;
  TStores& Stores;
  TAcquisitionState& State;
  TLiveValueTable& Table;
  TCCMReceiver& Receiver;
  TSystemSts& Status;
};

// Samples every fresh value of the rooms in use that are not held.
void SampleCCMTable(TAcquisitionState& state, const TLiveValueTable& table,
                    const TRoomEst (&rooms)[kRoomSlots]);
void UpdateLiveRecord(TStores& stores, const TLiveValueTable& table, TDateTime now);
// Positions 1 to 105,118 move one place older; the record at 105,119 drops out.
void ShiftRecords(TRoomDat& store);
// " A B" for the entries of `events` dated `today`, in list order; empty when there are none.
std::string GetTodayEventText(const TRoomEventDat& events, TDateTime today);
// Closes the running period of every room in use. A room whose newest closed record already
// belongs to this period (a restart within the minute of a closing; at the first closing of a
// process the newest record is looked up in the room's monthly file) is left alone: a period is
// never closed twice.
void CloseFiveMinuteRecord(const TAppEnv& env, TStores& stores, TAcquisitionState& state);
// After the clock jumped forward past one or more period boundaries without a step in the
// boundary's minute (the PC slept, the clock was put forward, the thread stalled): the samples
// taken before the jump close once, into a record stamped at the first boundary passed, and the
// periods after it up to the running one get empty records, as a start-up load would leave
// them. `before` is the clock time of the step before the jump.
void CloseJumpedPeriods(const TAppEnv& env, TStores& stores, TAcquisitionState& state,
                        TDateTime before);

// The once-a-second step, in its order: counters, settings change, closing and nightly rebuild at
// a new minute (or the closing of a forward jump), sampling, live records, ageing.
void RunSecondStep(TAcquisitionContext& ctx);

// What the 100 ms tick asks of the program around it (the monitor window, a program without
// windows, the season simulation). An empty function is left out.
struct TTickHost {
  // A splash message while the tick counts down to the start-up load (show false: hide it).
  std::function<void(bool show, const std::string& text)> Splash;
  // The countdown is over: the start-up load begins. Its steps (RunStartupLoadStep) run between
  // later ticks, so that sampling and closings go on while a slow disk is read.
  std::function<void()> BeginLoad;
  // Every tick after the countdown: starts what of the network does not run yet.
  std::function<void()> Network;
  // After each once-a-second step: what is watched from the start (the disk).
  std::function<void()> EverySecond;
  // After each once-a-second step once the load has finished (the alarms, the daily report): a
  // long load must not look like a silent room, nor a report be made of a half-loaded year.
  std::function<void()> LoadedSecond;
};

// One tick of the acquisition cycle, every 100 ms: the countdown to the start-up load, the
// reception indicator, and every tenth tick the once-a-second step with the host's hooks.
void RunAcquisitionTick(TAcquisitionContext& ctx, const TTickHost& host);

// The start-up load in steps: the live value table and what waited for the files, then per room
// slot a message and the records, a message and the data check, a message and the events, and
// last the splash hidden and the state marked loaded.
inline constexpr int kStartupLoadSteps = 1 + 6 * (kRoomSlots - 1) + 1;
// Runs step `step` (0 to kStartupLoadSteps - 1); `events` carries the event lines the record
// read of a room met to the event read of the same room.
void RunStartupLoadStep(TAcquisitionContext& ctx, int step, TMonthEventLines& events,
                        const TTickHost& host);

}  // namespace velk
