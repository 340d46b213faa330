// SPDX-License-Identifier: MIT
#include "app/disk_monitor.h"

#include <QDateTime>

#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"

namespace velk {

void TDiskMonitor::Step() {
  const std::string line = StepDiskWatch(env_, stores_.Pending, watch_, level_);
  const TDiskLevel level = level_;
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
