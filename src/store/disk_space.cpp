// SPDX-License-Identifier: MIT
#include "store/disk_space.h"

#include <cmath>

#include "store/system_log.h"

namespace velk {

void CheckDiskSpace(const TAppEnv& env, TDiskWatch& watch) {
  const TDateTime now = env.Now();
  // LastCheck is a day count, so the difference times 1440 gives minutes. For example, 30 seconds
  // later gives 0.35 and the read is skipped. The absolute value makes a clock set back by a
  // minute or more read again. LastCheck 0 means not yet read.
  if (watch.LastCheck != 0 && std::abs(now - watch.LastCheck) * 1440 < 1) return;
  watch.LastCheck = now;
  // Known becomes false when the read fails, and DiskLevel then ignores FreeBytes.
  watch.Known = env.FreeBytes(env.AppFolder, watch.FreeBytes);
}

TDiskLevel DiskLevel(const TPendingWrites& pending, const TDiskWatch& watch) {
  // Failing pending writes outrank low space.
  if (pending.Failing()) return TDiskLevel::Full;
  if (watch.Known && watch.FreeBytes < kLowDiskBytes) return TDiskLevel::Low;
  return TDiskLevel::Ok;
}

std::string DiskBandLine(const TAppEnv& env, const TPendingWrites& pending,
                         const TDiskWatch& watch) {
  switch (DiskLevel(pending, watch)) {
    case TDiskLevel::Full:
      return "ディスク容量不足: 記録を書き込めません（" + pending.Folder + "）";
    case TDiskLevel::Low:
      // ">> 20" turns bytes into whole mebibytes, rounded down.
      return "ディスクの空きが少なくなっています: 残り" + std::to_string(watch.FreeBytes >> 20) +
             "MB（" + env.AppFolder + "）";
    default:
      return {};
  }
}

std::string StepDiskWatch(const TAppEnv& env, const TPendingWrites& pending, TDiskWatch& watch,
                          TDiskLevel& level) {
  CheckDiskSpace(env, watch);
  const TDiskLevel now = DiskLevel(pending, watch);
  // Only Ok to Low is logged. Full to Low and staying Low write nothing.
  if (now == TDiskLevel::Low && level == TDiskLevel::Ok) {
    WriteSystemLog(env, "DataAccess: ディスクの空き容量わずか: 残り" +
                            std::to_string(watch.FreeBytes >> 20) + "MB " + env.AppFolder);
  }
  level = now;
  return DiskBandLine(env, pending, watch);
}

}  // namespace velk
