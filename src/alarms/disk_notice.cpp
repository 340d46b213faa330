// SPDX-License-Identifier: MIT
#include "alarms/disk_notice.h"

#include <cmath>

#include "base/date_format.h"

namespace velk {

bool DiskNoticeDue(TDiskNoticeState& state, TDiskLevel level, const std::string& bandLine,
                   TDateTime now, int utcOffsetMinutes, TAlarmNotice& notice) {
  if (level == state.Told) return false;
  const bool resumed = state.Told == TDiskLevel::Full;
  // An improvement from a warning is recorded silently; an improvement from Full goes on to a
  // cleared notice, e.g. Full to Warning clears with the band line appended.
  if (level < state.Told && !resumed) {
    state.Told = level;
    return false;
  }
  // now and LastTry are in days, so the difference times 1440 gives minutes; abs also holds back a
  // try after the clock went back.
  if (state.LastTry != 0 && std::abs(now - state.LastTry) * 1440 < 1) return false;
  state.LastTry = now;
  notice = TAlarmNotice{};
  notice.Item = "ディスク";
  notice.Side = "disk";
  notice.Since = FormatIsoTime(now, utcOffsetMinutes);
  // Worse levels compare greater; since improvements reach here only from Full, the else branch is
  // the resume notice.
  if (level > state.Told) {
    notice.State = "raised";
    notice.Text = bandLine;
    notice.Subject = level == TDiskLevel::Full ? "【警報】ディスク容量不足: 記録を書き込めません"
                                               : "【注意】ディスクの空きが少なくなっています";
  } else {
    notice.State = "cleared";
    notice.Text = "記録の書込が再開しました";
    if (!bandLine.empty()) notice.Text += "（" + bandLine + "）";
    notice.Subject = "【解除】ディスク容量不足: 記録の書込が再開しました";
  }
  notice.Body = notice.Text + "\n\n時刻: " + FormatDateTime("yyyy/mm/dd hh:nn:ss", now) + "\n";
  return true;
}

}  // namespace velk
