// SPDX-License-Identifier: MIT
// The daily report as the grower reads it: the mail's subject and plain text, and the short
// text of the messengers (each room a few lines), all Japanese, UTF-8, lines ending in LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/daily_report.h"
#include "store/stores.h"

namespace velk {

// "【日報】12月12日(土) 栽培室1 8.1〜24.3℃ 栽培室2 …": the day and each room's air temperature.
std::string ReportSubject(const TStores& stores, const TDailyReport& report);
// The whole report: per room every item with data, the air temperature by day and night, the
// radiation total, the accumulation, alarms, memos and the time without reception.
std::string ReportMailText(const TStores& stores, const TDailyReport& report);
// A few lines per room, cut to at most `maxBytes` bytes of UTF-8 (see ShortenText).
std::string ReportShortText(const TStores& stores, const TDailyReport& report, size_t maxBytes);

// `text` when it fits in `maxBytes`; otherwise its whole lines that fit with "…" as a last line,
// or, when not even the first line fits, that line cut at a character boundary and "…".
std::string ShortenText(std::string_view text, size_t maxBytes);

// "2時間50分", "45分", "0分".
std::string DurationText(int minutes);
// "(土)".
std::string WeekdayText(TDateTime day);
// "12月12日(土)".
std::string ReportDayText(TDateTime day);

}  // namespace velk
