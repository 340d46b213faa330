// SPDX-License-Identifier: MIT
// Seeds of the season simulation that each found a fault of the recorder, rerun with the faults of
// their first run (the full disk left out where it was, so the seed draws the same faults).
#include "season_sim.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velk::season {
namespace {

struct TSeasonCase {
  const char* Found;  // what the seed found before it was mended
  uint64_t Seed;
  double Days;
  int StartDate;  // 0: chosen by the seed
  int Zone;       // 0: chosen by the seed, 1 Tokyo, 2 Amsterdam
  bool DiskFull = false;
};

void PrintTo(const TSeasonCase& c, std::ostream* os) {
  *os << c.Found;
}

class SeasonSeeds : public ::testing::TestWithParam<TSeasonCase> {};

TEST_P(SeasonSeeds, HoldEveryInvariant) {
  const TSeasonCase& c = GetParam();
  TSeasonOptions o;
  o.Seed = c.Seed;
  o.Days = c.Days;
  o.StartDate = c.StartDate;
  o.Zone = c.Zone;
  o.DiskFull = c.DiskFull;
  const TSeasonReport r = RunSeason(o);
  std::string found;
  for (const std::string& v : r.Violations) found += v + "\n";
  EXPECT_TRUE(r.Violations.empty()) << c.Found << "\n" << found << RerunCommand(o);
  EXPECT_GT(r.Closings, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FoundBefore, SeasonSeeds,
    ::testing::Values(
        // The PC slept for nine minutes past 14:30: the samples before it went into 14:35.
        TSeasonCase{"sleep across a boundary", 3, 4, 0, 0},
        // A sleep of hours mixed its samples into the first record after waking; a clock set back
        // ten minutes closed 23:15 after 23:20 had been written.
        TSeasonCase{"sleep and a step back", 1, 8, 0, 0},
        // Summer time ends: the hour from 02:00 was written a second time.
        TSeasonCase{"autumn change of Europe/Amsterdam", 1, 2, 20271030, 2},
        // Summer time begins: the samples of 01:55 to 02:00 went into 03:00.
        TSeasonCase{"spring change of Europe/Amsterdam", 1, 2, 20280325, 2},
        // A sleep over 29 February 2028.
        TSeasonCase{"leap day", 1, 3, 20280227, 0},
        // A restart in the minute of 05:10 after a power cut: the load's empty record of that
        // period and the closing's record both stood in the ring.
        TSeasonCase{"restart in a closing's minute", 17, 10, 0, 0},
        // A restart while the disk was full: the records of 11:10 and 11:15 that waited for it
        // were gone with the process's memory.
        TSeasonCase{"restart while the disk is full", 6, 16, 0, 0, true},
        // A restart while the clock stood an hour behind the newest records: the load left
        // 12:35 to 13:05 out of the ring, and the ring went on from 12:30 to 13:10.
        TSeasonCase{"restart while the clock stands behind", 1035, 38, 0, 0, true},
        // A sleep while the clock stood ten minutes behind the newest record: the boundary the
        // jump passed first was written already, and the samples of 14:45 to 14:48 taken before
        // the step went into no record.
        TSeasonCase{"sleep while the clock stands behind", 1046, 40, 0, 0, true},
        // A cultivation begun while writes were cut short: the record file could not be made,
        // and the records then went into a file without its four header lines.
        TSeasonCase{"cultivation begun on a failing disk", 1132, 58, 0, 0, true}),
    [](const ::testing::TestParamInfo<TSeasonCase>& info) {
      std::string name;
      for (const char* p = info.param.Found; *p != 0; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) {
          name += *p;
        }
      }
      return name;
    });

}  // namespace
}  // namespace velk::season
