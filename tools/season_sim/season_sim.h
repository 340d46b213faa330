// SPDX-License-Identifier: MIT
// The season simulation: the recorder's own core steps (the 100 ms tick, the start-up load, the
// once-a-second step with its closings and nightly rebuilds, AddEvent, the alarm evaluation, the
// export queue's appends) run under a simulated clock and disk, fed by CCM texts from a seeded
// generator through the real parser, with faults chosen and timed by the seed. An independent
// model of what was sent and when the recorder ran checks the invariants as it goes and at the
// end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velk::season {

struct TSeasonOptions {
  uint64_t Seed = 1;
  double Days = 30;
  std::string Folder;  // empty: a temporary folder, removed afterwards
  // Kinds of fault; each can be left out.
  bool Restarts = true;
  bool PowerCuts = true;
  bool DiskFull = true;
  // Restarts and power cuts also while the disk is full (a restart takes over the waiting lines
  // from the runtime folder; a power cut clears it); off: they wait until space is back.
  bool RestartWhileFull = true;
  bool Sleeps = true;
  bool ClockSteps = true;
  bool Silence = true;  // nodes falling silent for hours
  bool Floods = true;
  bool Malformed = true;
  bool StateSwitches = true;
  // The zone: 0 chosen by the seed, 1 Asia/Tokyo, 2 Europe/Amsterdam.
  int Zone = 0;
  // Start date (yyyymmdd); 0: chosen by the seed between March and December 2027, so that a run
  // of a year crosses 29 February 2028.
  int StartDate = 0;
  bool Verbose = false;
};

struct TSeasonReport {
  std::vector<std::string> Violations;  // empty when every invariant held
  std::vector<std::string> Faults;      // what was injected, one line per fault
  int64_t Closings = 0;
  int64_t Datagrams = 0;
  int64_t Restarts = 0;
  double SimulatedDays = 0;
  double CpuSeconds = 0;
  double MaxStepMs = 0;  // the longest once-a-second step (wall clock)
  long RssDay1Kb = 0;    // resident memory after the first simulated day
  long RssEndKb = 0;
  std::vector<long> RssByMonthKb;
};

TSeasonReport RunSeason(const TSeasonOptions& options);

// The command line that reruns `options` (for CI output).
std::string RerunCommand(const TSeasonOptions& options);

}  // namespace velk::season
