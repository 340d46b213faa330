// SPDX-License-Identifier: MIT
#include "views/day_sel.h"

#include <algorithm>
#include <cstdint>

#include "views/event_line.h"

namespace velk {
namespace {

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kRoomSlots;
}

// The slot's first and latest data, or today for a slot without data (never day 0).
TDateTime StartDateOf(const TDaySelModel& m, const TStores& s) {
  const TDateTime t = ValidSlot(m.Slot) ? s.RoomInfo[m.Slot].StartDate : 0;
  return t > 0 ? t : DateOf(m.Today);
}
TDateTime LastDateOf(const TDaySelModel& m, const TStores& s) {
  const TDateTime t = ValidSlot(m.Slot) ? s.RoomInfo[m.Slot].LastDate : 0;
  return t > 0 ? t : DateOf(m.Today);
}
TDateTime BeginDateOf(const TDaySelModel& m, const TStores& s) {
  return ValidSlot(m.Slot) ? s.RoomEst[m.Slot].BeginDate : 0;
}

// Whole days from `from` to `to`, cut towards zero, as the spin edit can show them. Counted in
// whole milliseconds so that a date built as `from` + N days gives N again.
int SpinDays(TDateTime from, TDateTime to) {
  const int64_t days = (ToMilliseconds(to) - ToMilliseconds(from)) / kMsPerDay;
  return static_cast<int>(std::clamp<int64_t>(days, 0, kDaySelSpinMax));
}

// A day picked by itself is not the first or latest day that a kind names.
void PickedDay(TDaySelModel& m) {
  if (m.DayKind == kDayKindLatest || m.DayKind == kDayKindFirst ||
      m.DayKind == kDayKindCultivationBegin || m.DayKind == kDayKindCultivationEnd) {
    m.DayKind = kDayKindAnyDay;
  }
}

// The day number of `date` counted from the cultivation begin day as day 1, as the header
// counts the days of cultivation; 0 for a day before it.
int DayNumber(TDateTime begin, TDateTime date) {
  const int days = static_cast<int>(DateOf(date) - DateOf(begin));
  return days < 0 ? 0 : std::min(days + 1, kDaySelSpinMax);
}

}  // namespace

TDateTime EarliestDay(const TDaySelModel& m, const TStores& s) {
  return DateOf(StartDateOf(m, s));
}

bool HasBeginDate(const TDaySelModel& m, const TStores& s) {
  return BeginDateOf(m, s) > 0;
}

void Select(TDaySelModel& m, const TStores& s, TDaySelSource source, TDateTime date) {
  // A date moved up to the earliest day is shown by every control, the source's own too.
  if (source != TDaySelSource::kResult && date < EarliestDay(m, s)) {
    date = EarliestDay(m, s);
    source = TDaySelSource::kPreset;
  }
  m.SelectedDate = date;
  if (source != TDaySelSource::kCalendar) m.CalendarDate = DateOf(date);
  if (source != TDaySelSource::kByStart) {
    m.ByStart = HasBeginDate(m, s) ? DayNumber(BeginDateOf(m, s), date) : 0;
  }
  if (source != TDaySelSource::kByNow) m.ByNow = SpinDays(date, LastDateOf(m, s));
  switch (source) {
    case TDaySelSource::kStart:
      m.Down = TDaySelButton::kStart;
      break;
    case TDaySelSource::kFinish:
      m.Down = TDaySelButton::kFinish;
      break;
    default:
      m.Down = TDaySelButton::kAnyDay;
      break;
  }
}

void PresetDate(TDaySelModel& m, const TStores& s, TDateTime date) {
  Select(m, s, TDaySelSource::kPreset, date);
}

void PickStart(TDaySelModel& m, const TStores& s) {
  m.DayKind = kDayKindFirst;
  Select(m, s, TDaySelSource::kStart, StartDateOf(m, s));
}

void PickFinish(TDaySelModel& m, const TStores& s) {
  m.DayKind = kDayKindLatest;
  Select(m, s, TDaySelSource::kFinish, LastDateOf(m, s));
}

void PickAnyDay(TDaySelModel& m, const TStores& s) {
  m.DayKind = kDayKindAnyDay;
  Select(m, s, TDaySelSource::kAnyDay, m.CalendarDate);
}

void ChangeCalendar(TDaySelModel& m, const TStores& s, TDateTime day) {
  m.DayKind = kDayKindAnyDay;
  m.CalendarDate = DateOf(day);
  Select(m, s, TDaySelSource::kCalendar, m.CalendarDate);
}

bool PickResult(TDaySelModel& m, const TStores& s, int line) {
  if (line < 0 || line >= m.ResultCount) return false;
  PickedDay(m);
  Select(m, s, TDaySelSource::kResult, m.Results[line].Date);
  return true;
}

void ChangeByStart(TDaySelModel& m, const TStores& s, int days) {
  if (!HasBeginDate(m, s) || days < 1) return;
  PickedDay(m);
  m.ByStart = days;
  Select(m, s, TDaySelSource::kByStart, DateOf(BeginDateOf(m, s)) + days - 1);
}

void ChangeByNow(TDaySelModel& m, const TStores& s, int days) {
  PickedDay(m);
  m.ByNow = days;
  Select(m, s, TDaySelSource::kByNow, LastDateOf(m, s) - days);
}

void PresetDayKind(TDaySelModel& m, int code) {
  m.DayKind = code;
  m.Down = code == kDayKindFirst    ? TDaySelButton::kStart
           : code == kDayKindLatest ? TDaySelButton::kFinish
                                    : TDaySelButton::kAnyDay;
}

void Search(TDaySelModel& m, const TStores& s, const std::string& keyword) {
  m.Keyword = keyword;
  if (!ValidSlot(m.Slot)) return;
  for (TEventBase& r : m.Results) r = TEventBase{};
  m.ResultCount = 0;
  for (const TEventBase& e : s.RoomEvent[m.Slot].Event) {
    if (m.ResultCount == kDaySelResultCount) break;
    if (e.Date == 0) continue;
    if (!keyword.empty() && e.Text.find(keyword) == std::string::npos) continue;
    m.Results[m.ResultCount++] = e;
  }
}

std::vector<std::string> ResultLines(const TDaySelModel& m) {
  std::vector<std::string> lines;
  lines.reserve(m.ResultCount);
  for (int i = 0; i < m.ResultCount; ++i) lines.push_back(EventListLine(m.Results[i]));
  return lines;
}

}  // namespace velk
