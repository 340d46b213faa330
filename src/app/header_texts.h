// SPDX-License-Identifier: MIT
// The texts of the main window's header, room selector and status bar, built from the stores.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "acquisition/live_value_table.h"
#include "base/date_time.h"
#include "base/version.h"
#include "store/room_data.h"
#include "web/web_settings.h"

namespace velk {

inline constexpr char kHistoryOnlySuffix[] = "  【履歴専用モード】";

// Why an instance runs history-only, for its status bar and its first notice: another instance
// monitors, or the lock could not be taken at all.
std::string HistoryOnlyNotice(bool heldElsewhere);

// The notice of a desktop program started while the service records on this PC.
inline constexpr const char* kServiceRecordsNotice = "このパソコンではサービスが記録しています";
// The address of the service's web page on this PC as this user's web settings give it (a set-up
// moved to the service shares its port and key), or "" when those settings do not use the page.
std::string ServicePageAddress(const TWebEst& est);

// "UECS-VELK Ver.1.1.0.0", with the history-only suffix when asked.
std::string MainWindowTitle(bool historyOnly);

// Cultivation days between the dates of two moments, counted from 1: "3週2日 / 23日目"; "--"
// when either moment is unknown (0, nothing loaded or no begin date).
std::string GrowthDaysText(TDateTime from, TDateTime to);

// The header's clock: "2020年11月13日 09:05.03", or "--" for an unknown moment (0).
std::string HeaderTimeText(TDateTime t);

// The cultivation panel of a room: "未使用棟", the growth days since BeginDate, or "栽培休止中".
std::string RoomGrowthText(const TRoomEst& room, TDateTime today);

// "ファイル：<name>" and "[No.1] 栽培室1(1-0-0)".
std::string FileEntryText(const std::string& fileName);
std::string RoomEntryText(int slot, const TRoomEst& room);

// The texts of the status bar's seven panels; nullopt keeps a panel's text.
std::array<std::optional<std::string>, 7> StatusBarTexts(const TSystemSts& status,
                                                         const TRoomEst (&rooms)[kRoomSlots]);

}  // namespace velk
