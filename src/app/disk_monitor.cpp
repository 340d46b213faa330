// SPDX-License-Identifier: MIT
#include "app/disk_monitor.h"

#include <QDateTime>

#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"
#include "store/system_log.h"

namespace velk {

void TDiskMonitor::Step() {
  CheckDiskSpace(env_, watch_);
  const std::string line = DiskBandLine(env_, stores_.Pending, watch_);
  const TDiskLevel level = DiskLevel(stores_.Pending, watch_);
  if (level == TDiskLevel::Low && level_ == TDiskLevel::Ok) {
    WriteSystemLog(env_, "DataAccess: ディスクの空き容量わずか: 残り" +
                             std::to_string(watch_.FreeBytes >> 20) + "MB " + env_.AppFolder);
  }
  level_ = level;
  alarm_.SetSystemLines(line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line});
  if (!notifier_) return;
  TAlarmNotice notice;
  const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
  if (!DiskNoticeDue(told_, level, line, env_.Now(), offset, notice)) return;
  // The notifier keeps what it queued on disk: on a full disk the notice may not fit, and is
  // tried again a minute later.
  const int before = notifier_->Pending();
  notifier_->Post(notice);
  if (notifier_->Pending() > before) told_.Told = level;
}

}  // namespace velk
