// SPDX-License-Identifier: MIT
// The disk that holds the records as the grower sees it: once a second the alarm band's line (a
// full disk, low free space) and, when that changes, a notice by the alarm channels.
#pragma once

#include <QObject>

#include "alarms/disk_notice.h"
#include "base/app_env.h"
#include "store/disk_space.h"
#include "store/stores.h"

namespace velk {

class TAlarmMonitor;
class TNotifier;

class TDiskMonitor : public QObject {
 public:
  TDiskMonitor(const TAppEnv& env, const TStores& stores, TAlarmMonitor& alarm, TNotifier* notifier,
               QObject* parent)
      : QObject(parent), env_(env), stores_(stores), alarm_(alarm), notifier_(notifier) {}

  // Looks at the free space once a minute and at the waiting lines every second.
  void Step();
  TDiskLevel Level() const { return level_; }

 private:
  const TAppEnv& env_;
  const TStores& stores_;
  TAlarmMonitor& alarm_;
  TNotifier* notifier_;
  TDiskWatch watch_;
  TDiskNoticeState told_;
  TDiskLevel level_ = TDiskLevel::Ok;
};

}  // namespace velk
