// SPDX-License-Identifier: MIT
// season-sim: runs the recorder through simulated seasons with faults chosen by a seed and checks
// its invariants. Exit status 0 when every seed held, 1 when one failed, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "season_sim.h"

namespace {

void Usage() {
  std::fputs(
      "usage: season-sim [--seed N] [--seeds COUNT] [--days D] [--start yyyymmdd]\n"
      "                  [--zone tokyo|amsterdam] [--folder PATH] [--verbose]\n"
      "                  [--no-disk-full] [--no-restart-while-full] [--no-restarts]\n"
      "                  [--no-power-cuts] [--no-sleeps]\n"
      "                  [--no-clock-steps] [--stop-at-first] [--require-mix]\n"
      "Runs seeds N, N+1, ... N+COUNT-1 (COUNT 1 by default).\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  velk::season::TSeasonOptions o;
  int64_t seeds = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // A flag missing its value prints the usage and exits with 2 directly, because the lambda
    // cannot return from main. Otherwise it consumes the value by advancing i.
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seed") {
      // The strto* and atoi calls do no validation, so text that is not a number reads as 0.
      o.Seed = std::strtoull(value(), nullptr, 10);
    } else if (a == "--seeds") {
      seeds = std::strtoll(value(), nullptr, 10);
    } else if (a == "--days") {
      o.Days = std::strtod(value(), nullptr);
    } else if (a == "--start") {
      // The date is taken as a yyyymmdd integer; 0 leaves the start date to the seed.
      o.StartDate = std::atoi(value());
    } else if (a == "--zone") {
      const std::string_view z = value();
      // Any other name gives 0, which lets each run pick the zone from its seed.
      o.Zone = z == "tokyo" ? 1 : z == "amsterdam" ? 2 : 0;
    } else if (a == "--folder") {
      o.Folder = value();
    } else if (a == "--verbose") {
      o.Verbose = true;
    } else if (a == "--no-disk-full") {
      o.DiskFull = false;
    } else if (a == "--no-restart-while-full") {
      o.RestartWhileFull = false;
    } else if (a == "--no-restarts") {
      o.Restarts = false;
    } else if (a == "--no-power-cuts") {
      o.PowerCuts = false;
    } else if (a == "--no-sleeps") {
      o.Sleeps = false;
    } else if (a == "--no-clock-steps") {
      o.ClockSteps = false;
    } else if (a == "--stop-at-first") {
      o.StopAtFirst = true;
    } else if (a == "--require-mix") {
      o.RequireMix = true;
    } else {
      Usage();
      return 2;
    }
  }
  int failed = 0;
  // Seeds first to first+COUNT-1 run in turn. o.Seed is rewritten for each run, so RerunCommand
  // names the seed that failed. A COUNT of 0 or less runs nothing and exits 0.
  const uint64_t first = o.Seed;
  for (int64_t n = 0; n < seeds; ++n) {
    o.Seed = first + static_cast<uint64_t>(n);
    const velk::season::TSeasonReport r = velk::season::RunSeason(o);
    // Days per second falls back to 0 when no CPU time was measured. Memory is converted from kB
    // to MB by integer division.
    std::printf(
        "seed %llu: %.0f days, %lld closings, %lld datagrams, %lld starts, %zu faults, "
        "%.1f s CPU (%.1f days/s), longest step %.1f ms, memory %ld MB after day 1, %ld MB at "
        "the end: %s\n",
        static_cast<unsigned long long>(o.Seed), r.SimulatedDays,
        static_cast<long long>(r.Closings), static_cast<long long>(r.Datagrams),
        static_cast<long long>(r.Restarts), r.Faults.size(), r.CpuSeconds,
        r.CpuSeconds > 0 ? r.SimulatedDays / r.CpuSeconds : 0.0, r.MaxStepMs, r.RssDay1Kb / 1024,
        r.RssEndKb / 1024, r.Violations.empty() ? "ok" : "FAILED");
    // Joins the kinds with ", ", or gives "none" for an empty list.
    const auto list = [](const std::vector<std::string>& kinds) {
      std::string text;
      for (const std::string& k : kinds) text += (text.empty() ? "" : ", ") + k;
      return text.empty() ? std::string("none") : text;
    };
    std::printf("  met: %s; not met: %s\n", list(r.Met).c_str(), list(r.NotMet).c_str());
    if (!r.RssByMonthKb.empty()) {
      std::printf("  memory by month (MB):");
      for (long kb : r.RssByMonthKb) std::printf(" %ld", kb / 1024);
      std::printf("\n");
    }
    // A seed counts as failed when it has any violation; its rerun command adds --verbose to show
    // the faults as they happen.
    if (!r.Violations.empty()) {
      ++failed;
      for (const std::string& v : r.Violations) std::printf("  %s\n", v.c_str());
      std::printf("  rerun: %s --verbose\n", velk::season::RerunCommand(o).c_str());
    }
    // Flushing after each seed makes its lines appear before the next, possibly long, run begins.
    std::fflush(stdout);
  }
  return failed == 0 ? 0 : 1;
}
