// SPDX-License-Identifier: MIT
// What the grower is told about the disk that holds the records: a warning while its free space
// runs low, and the message that records cannot be written while lines wait for their files.
#pragma once

#include <cstdint>
#include <string>

#include "base/app_env.h"
#include "store/pending_writes.h"

namespace velk {

// Below this much free space the warning stands.
inline constexpr uint64_t kLowDiskBytes = 200ull << 20;

enum class TDiskLevel : uint8_t { Ok, Low, Full };

struct TDiskWatch {
  bool Known = false;  // the free space could be read
  uint64_t FreeBytes = 0;
  TDateTime LastCheck = 0;
};

// Reads the free space of the application folder's file system when a minute has passed since
// the last look (or the clock was set back); the first call always reads it.
void CheckDiskSpace(const TAppEnv& env, TDiskWatch& watch);
// Full while lines wait for their files; Low while the free space is known and under the bound.
TDiskLevel DiskLevel(const TPendingWrites& pending, const TDiskWatch& watch);
// The band's line of the level: "ディスク容量不足: 記録を書き込めません（folder）", the warning
// with the free megabytes, or empty while all is well.
std::string DiskBandLine(const TAppEnv& env, const TPendingWrites& pending,
                         const TDiskWatch& watch);
// The once-a-second look at the disk: the free space when due, the new level into `level` (a
// change from Ok to Low is logged once), and the band's line.
std::string StepDiskWatch(const TAppEnv& env, const TPendingWrites& pending, TDiskWatch& watch,
                          TDiskLevel& level);

}  // namespace velk
