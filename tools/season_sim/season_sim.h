// SPDX-License-Identifier: MIT
// The season simulation: the recorder's own core steps (the 100 ms tick the event loop runs, the
// start-up load in its steps between ticks, AddEvent, the alarm evaluation, the disk watch, the
// export queue's appends) run under a simulated clock and disk, fed by CCM texts from a seeded
// generator through the real parser, with faults chosen and timed by the seed. An independent
// model of what was sent and when the recorder ran checks the invariants as it goes and at the
// end: records, daily records and event memos computed from what was sent, ring positions, and
// every line of every file against the file's name.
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
  bool StopAtFirst = false;  // end the run at the first violation
  bool RequireMix = false;   // a kind of the fault mix not met is a violation
};

struct TSeasonReport {
  std::vector<std::string> Violations;  // empty when every invariant held
  std::vector<std::string> Faults;      // what was injected, one line per fault
  // The kinds of the fault mix the run met (a restart while the disk was full, a month end while
  // stopped, ...), and those it did not.
  std::vector<std::string> Met;
  std::vector<std::string> NotMet;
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
