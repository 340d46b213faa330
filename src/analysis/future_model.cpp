// SPDX-License-Identifier: MIT
#include "analysis/future_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "analysis/future_calc.h"
#include "base/date_format.h"
#include "base/number_format.h"
#include "settings/settings_files.h"
#include "store/record_stats.h"
#include "store/system_log.h"

namespace velk {

std::string FixedText(double value, int dec) {
  return FormatFixed(value, std::clamp(dec, 0, 20));
}

std::string FutureValueText(double value, bool known, const TFutureEst& est, const TRoomEst* room) {
  // Above a base nothing may have gathered yet: 0 is then an answer too.
  if (!known || !(est.Base ? value >= 0 : value > 0)) return "--";
  const bool item = room != nullptr && est.Target >= 0 && est.Target < kItemCount;
  const int dec = item ? room->Data[est.Target].Dec : 0;
  const std::string unit = item ? room->Data[est.Target].Unit : std::string();
  std::string out = FixedText(value, dec) + " " + unit + " d";
  if (est.Base) out += " (基準値 " + FormatFloat(*est.Base) + ")";
  return out;
}

std::string ReachDayText(const TFutureResult& result) {
  if (!(result.ReachDay > 0)) return "--";
  const int day = static_cast<int>(DateOf(result.ReachDay) - result.BaseDay) + 1;
  return std::to_string(day) + "日目 " + FormatDateTime(kFmtJpDate, result.ReachDay);
}

TFutureModel::TFutureModel(const TAppEnv& env, TStores& stores) : env_(env), stores_(stores) {
  SetDefaultFutureEst(env.Now(), est_);
  for (TFutureResult& r : result_) ClearFutureResult(r);
}

int TFutureModel::Checked(int panel) {
  if (panel < 0 || panel >= kFuturePanels) throw std::out_of_range("forecast panel");
  return panel;
}

bool TFutureModel::Load() {
  for (TFutureResult& r : result_) ClearFutureResult(r);
  if (!EnsureFolders(env_)) return false;
  return LoadFutureEst(env_, GetSiteEstPath(env_), est_);
}

bool TFutureModel::Save() const {
  if (!EnsureFolders(env_)) return false;
  return SaveFutureEst(env_, GetSiteEstPath(env_), est_);
}

bool TFutureModel::SetSlot(int slot) {
  if (slot == slot_) return false;
  slot_ = slot;
  return true;
}

const TRoomEst* TFutureModel::Room() const {
  return slot_ >= 0 && slot_ < kRoomSlots ? &stores_.RoomEst[slot_] : nullptr;
}

std::vector<std::string> TFutureModel::TargetNames() const {
  std::vector<std::string> names;
  if (const TRoomEst* room = Room()) {
    for (const TDataEst& d : room->Data) names.push_back(d.Name);
  }
  return names;
}

const TDataEst* TFutureModel::TargetItem(int panel) const {
  const int t = Est(panel).Target;
  const TRoomEst* room = Room();
  return room != nullptr && t >= 0 && t < kItemCount ? &room->Data[t] : nullptr;
}

void TFutureModel::NormalizeRefDays() {
  for (TFutureEst& e : est_) velk::NormalizeRefDays(e, slot_, stores_, env_.Today());
}

void TFutureModel::TakeBegin(int panel, TDateTime day, int32_t kind) {
  Est(panel).BDay = day;
  Est(panel).BEvent = kind;
  NormalizeRefDays();
}

void TFutureModel::TakeEnd(int panel, TDateTime day, int32_t kind) {
  Est(panel).MDay = day;
  Est(panel).MEvent = kind;
  NormalizeRefDays();
}

std::optional<TDateTime> TFutureModel::DateForDayNumber(int panel, int number) const {
  const TDateTime day = DateOf(Est(panel).BDay) + number - 1.0;
  if (day < EarliestPickerDate(panel) || day > LatestPickerDate(panel)) return std::nullopt;
  return day;
}

TDateTime TFutureModel::LatestPickerDate(int panel) const {
  return std::min(EarliestPickerDate(panel) + (UINT16_MAX - 1), kLastShownDay);
}

int TFutureModel::DayNumberForDate(int panel, TDateTime day) const {
  return static_cast<int>(DateOf(day) - DateOf(Est(panel).BDay)) + 1;
}

void TFutureModel::Compute(int panel) {
  if (slot_ >= 0 && slot_ < kRoomSlots) {
    TRoomDat& dat = stores_.Dat(slot_);
    if (dat.Day[0].Time != 0.0 && DateOf(dat.Day[0].Time) == env_.Today()) BuildDailyRecords(dat);
  }
  // "最新日" is the latest day at the time of the computation, not when the view was shown.
  NormalizeRefDays();
  ComputeFuture(Est(panel), slot_, stores_, result_[Checked(panel)]);
}

std::string TFutureModel::BeginText(int panel) const {
  // A room without data has no day to begin on.
  if (slot_ >= 0 && slot_ < kRoomSlots && !(stores_.RoomDat[slot_]->FirstTime > 0)) return "--";
  return RefDayText(Est(panel).BEvent, Est(panel).BDay);
}

std::string TFutureModel::EndText(int panel) const {
  return RefDayText(Est(panel).MEvent, Est(panel).MDay);
}

std::string TFutureModel::OverValText(int panel) const {
  const TDataEst* item = TargetItem(panel);
  // The target's decimals, and more where fewer would change the value on the next "計算".
  const double v = Est(panel).OverVal;
  for (int dec = std::clamp<int>(item ? item->Dec : 0, 0, 20); dec < 20; ++dec) {
    std::string text = FixedText(v, dec);
    double back;
    if (TryParseFloat(text, back) && back == v) return text;
  }
  return FormatFloat(v);
}

std::string TFutureModel::PassText(int panel) const {
  return FutureValueText(Result(panel).PassValue, Result(panel).HasPass, Est(panel), Room());
}

std::string TFutureModel::LaterText(int panel) const {
  return FutureValueText(Result(panel).LaterValue, Result(panel).HasLater, Est(panel), Room());
}

std::string TFutureModel::ReachText(int panel) const {
  // A target left at 0 asks nothing: every accumulation "reaches" it on day 1.
  if (Est(panel).OverVal == 0 && Result(panel).DataDays > 0) return "目標値を入力してください";
  return ReachDayText(Result(panel));
}

TFutureChart TFutureModel::Chart(int panel) const {
  const TFutureResult& r = Result(panel);
  TFutureChart c;
  if (!(r.BaseDay > 0)) {
    // Nothing computed: an empty chart over the begin reference day names a real date.
    const TDateTime begin = Est(panel).BDay;
    c.AxisBegin = c.AxisEnd = DateOf(begin > 0 ? begin : env_.Now());
    return c;
  }
  c.AxisBegin = r.BaseDay;
  // The axis reaches the end reference day (within the year of the series), or the end of the
  // projection beyond it, however far the answers lie.
  const TDateTime lastSeriesDay = r.BaseDay + (kFutureSeries - 1);
  const TDateTime projectionEnd = std::min(r.ProjectionEnd, kLastShownDay);
  c.AxisEnd = std::max({r.BaseDay, std::min(r.EndDay, lastSeriesDay), projectionEnd});
  if (c.AxisEnd - c.AxisBegin > 92) c.TickFormat = "yyyy/MM";
  const double last = c.AxisEnd - r.BaseDay;
  for (int i = 0; i <= last && i < r.DataDays; ++i) {
    if (!(r.Series[i] > 0)) continue;
    c.DataX.push_back(r.BaseDay + i);
    c.DataY.push_back(r.Series[i]);
  }
  // The answers' straight line: from the newest day's total at the answers' daily increase.
  const TDateTime newest = r.BaseDay + (r.DataDays - 1);
  if (projectionEnd > newest) {
    c.ProjX = {newest, projectionEnd};
    c.ProjY = {r.TotalValue, r.TotalValue + (projectionEnd - newest) * r.Slope};
  }
  return c;
}

}  // namespace velk
