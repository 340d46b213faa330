// SPDX-License-Identifier: MIT
// What the alarm channels are told about the disk that holds the records: a notice when the free
// space runs low or records cannot be written, and one when they can be written again.
#pragma once

#include <string>

#include "alarms/alarm_notice.h"
#include "store/disk_space.h"

namespace velk {

// What the channels were last told (the level of the last notice that was queued).
struct TDiskNoticeState {
  TDiskLevel Told = TDiskLevel::Ok;
  TDateTime LastTry = 0;
};

// True, with the notice, when `level` ought to be told: it is worse than what the channels were
// told, or records can be written again after they were told they could not. At most one try a
// minute; the caller sets Told = level once the notice was queued. A level that only improved
// from a warning (space freed) is taken without a notice.
bool DiskNoticeDue(TDiskNoticeState& state, TDiskLevel level, const std::string& bandLine,
                   TDateTime now, int utcOffsetMinutes, TAlarmNotice& notice);

}  // namespace velk
