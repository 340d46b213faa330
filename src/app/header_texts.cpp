// SPDX-License-Identifier: MIT
#include "app/header_texts.h"

#include "base/date_format.h"

namespace velk {

std::string HistoryOnlyNotice(bool heldElsewhere) {
  return heldElsewhere ? "別のウィンドウが監視中のため、履歴参照モードで起動しました"
                       : "排他ロックを取得できないため、履歴参照モードで起動しました";
}

std::string ServicePageAddress(const TWebEst& est) {
  // An empty result tells the caller there is no page: Use must be exactly 1 and the key must pass
  // IsWebKey.
  if (est.Use != 1 || !IsWebKey(est.Key)) return {};
  // A page bound to one address answers there only; otherwise this PC's loopback reaches it.
  const std::string host =
      est.Bind.empty() || est.Bind == "0.0.0.0" || est.Bind == "::" ? "127.0.0.1" : est.Bind;
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(est.Port) +
         "/?key=" + est.Key;
}

std::string MainWindowTitle(bool historyOnly) {
  std::string title = std::string("UECS-VELK Ver.") + kVersionText;
  if (historyOnly) title += kHistoryOnlySuffix;
  return title;
}

std::string GrowthDaysText(TDateTime from, TDateTime to) {
  // Zero or negative moments count as unknown, so a room with no begin date shows "--" and no day
  // count.
  if (!(from > 0) || !(to > 0)) return "--";
  // Day numbers start at 1, so the same date gives day 1. Dates 22 days apart give n = 23, which
  // is 23 / 7 = 3 weeks and 23 % 7 = 2 days, so the text is "3週2日 / 23日目".
  const int n = DaysBetweenDates(from, to) + 1;
  return std::to_string(n / 7) + "週" + std::to_string(n % 7) + "日 / " + std::to_string(n) +
         "日目";
}

std::string HeaderTimeText(TDateTime t) {
  return t > 0 ? FormatDateTime(kFmtJpDateTimeSec, t) : std::string("--");
}

std::string RoomGrowthText(const TRoomEst& room, TDateTime today) {
  if (room.Use == kUseNone) return "未使用棟";
  // Only a cultivating room counts days. Every Use other than kUseNone and kUseCultivating gets
  // the paused text.
  if (room.Use == kUseCultivating) return GrowthDaysText(room.BeginDate, today);
  return "栽培休止中";
}

std::string FileEntryText(const std::string& fileName) {
  return "ファイル：" + fileName;
}

std::string RoomEntryText(int slot, const TRoomEst& room) {
  return "[No." + std::to_string(slot) + "] " + room.Name + "(" + std::to_string(room.Room) + "-" +
         std::to_string(room.Region) + "-" + std::to_string(room.Order) + ")";
}

std::array<std::optional<std::string>, 7> StatusBarTexts(const TSystemSts& status,
                                                         const TRoomEst (&rooms)[kRoomSlots]) {
  // Every panel starts as nullopt, and a nullopt panel keeps the text it already shows.
  std::array<std::optional<std::string>, 7> panels;
  panels[0] = status.NetActive == 1 ? "受信数: " + std::to_string(status.RecvCount) + "/s."
                                    : std::string("受信できません");
  for (int i = 1; i < kRoomSlots; ++i) {
    // An unused room leaves its panel nullopt, so that panel is not rewritten.
    if (rooms[i].Use == kUseNone) continue;
    std::string text = std::to_string(i) + "号棟: ";
    // While the network is down every used room gets ×. While receiving, a room not heard gets its
    // label with no mark at all.
    if (status.NetActive != 1) {
      text += "×";
    } else if (status.RoomRecv[i] == 1) {
      text += "●";
    }
    panels[i] = text;
  }
  // Panel 6 is written last, so it always shows the address whatever the loop wrote.
  panels[6] = "My IP: " + status.MyIP;
  return panels;
}

}  // namespace velk
