// SPDX-License-Identifier: MIT
#include "analysis/future_calc.h"

#include <algorithm>
#include <cmath>

namespace velk {
namespace {

bool IsSlot(int slot) {
  return slot >= 0 && slot < kRoomSlots;
}

bool IsTarget(int target) {
  return target >= 0 && target < kItemCount;
}

// A daily value as it counts: the plain value, or its excess over the base.
double Contribution(float avg, std::optional<double> base) {
  const double v = avg;
  return base ? std::max(0.0, v - *base) : v;
}

// Smallest daily position that holds a record of the date of `day`, or -1.
int FindDay(const TRoomDat& dat, TDateTime day) {
  const TDateTime date = DateOf(day);
  for (int i = 0; i < kDayCount; ++i) {
    if (dat.Day[i].Time != 0.0 && DateOf(dat.Day[i].Time) == date) return i;
  }
  return -1;
}

// `value` rounded to `dec` decimals, halves to even.
double RoundHalfEven(double value, int dec) {
  if (dec > 15) return value;
  const double scale = std::pow(10.0, dec);
  const double scaled = value * scale;
  const double lower = std::floor(scaled);
  const double diff = scaled - lower;
  double r;
  if (diff > 0.5) {
    r = lower + 1;
  } else if (diff < 0.5) {
    r = lower;
  } else {
    r = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
  }
  return r / scale;
}

// Whole days after the newest day at which the projection from `from`, rising by `slope` (> 0) a
// day, first shows at least `value` with `dec` decimals; never before the newest day itself.
double ReachOffset(double from, double slope, double value, int dec) {
  double t = std::max(0.0, std::ceil((value - from) / slope));
  // The quotient can miss by a rounding step either way; the shown values decide.
  for (int k = 0; k < 2 && t > 0 && RoundHalfEven(from + (t - 1) * slope, dec) >= value; ++k) --t;
  for (int k = 0; k < 2 && RoundHalfEven(from + t * slope, dec) < value; ++k) ++t;
  return t;
}

}  // namespace

void NormalizeRefDays(TFutureEst& est, int slot, const TStores& stores, TDateTime today) {
  if (est.BEvent == kDayLatest || est.BEvent == kDayCultivationEnd) est.BEvent = kDayAny;
  if (est.MEvent == kDayCultivationBegin) est.MEvent = kDayAny;
  if (!IsSlot(slot)) return;
  // A room without a begin date or without data has no such day yet: today stands in for it.
  const auto known = [today](TDateTime t) { return t > 0 ? DateOf(t) : DateOf(today); };
  if (est.BEvent == kDayCultivationBegin) est.BDay = known(stores.RoomEst[slot].BeginDate);
  if (est.MEvent == kDayLatest || est.MEvent == kDayCultivationEnd)
    est.MDay = known(stores.RoomDat[slot]->LastTime);
  // A begin day before the room's data (one kept from another run or room) can start nothing:
  // the first day with data is proposed instead.
  const TDateTime first = stores.RoomDat[slot]->FirstTime;
  if (est.BEvent != kDayCultivationBegin && first > 0 && est.BDay < DateOf(first)) {
    est.BDay = DateOf(first);
    est.BEvent = kDayAny;
  }
}

double SumDailyBetween(int target, TDateTime first, TDateTime last, int slot, const TStores& stores,
                       std::optional<double> base) {
  if (!IsSlot(slot) || !IsTarget(target)) return -1;
  const TRoomDat& dat = *stores.RoomDat[slot];
  if (first < DateOf(dat.FirstTime) || DateOf(dat.LastTime) < last || first > last) return -1;
  const int b = FindDay(dat, first);
  if (b < 0) return -1;
  const TDateTime lastDate = DateOf(last);
  double sum = 0;
  for (int c = b; c >= 0; --c) {
    const TRecDat& d = dat.Day[c];
    if (d.Time == 0.0 || !d.Item[target].Valid) continue;
    sum += Contribution(d.Item[target].Avg, base);
    if (DateOf(d.Time) == lastDate) return sum;
  }
  return -1;
}

void ComputeFuture(const TFutureEst& est, int slot, const TStores& stores, TFutureResult& r) {
  ClearFutureResult(r);
  const int target = est.Target;
  if (!IsTarget(target) || est.BDay == 0.0 || est.MDay == 0.0 || !IsSlot(slot)) return;
  r.BaseDay = DateOf(est.BDay);

  const TRoomDat& dat = *stores.RoomDat[slot];
  if (est.BDay < DateOf(dat.FirstTime) || DateOf(dat.LastTime) < est.BDay ||
      dat.FirstTime > dat.LastTime)
    return;
  const int b = FindDay(dat, est.BDay);
  if (b < 0) return;
  r.EndDay = DateOf(est.MDay);

  // From the begin day toward the newest day; days without a value count but add nothing.
  bool passFound = false;
  double laterTotal = 0;  // the total through day LaterDays, where the data reach it
  int n = 0;
  for (int c = b; c >= 0; --c) {
    const TRecDat& d = dat.Day[c];
    if (d.Time != 0.0 && d.Item[target].Valid) {
      r.TotalValue += Contribution(d.Item[target].Avg, est.Base);
      if (DateOf(d.Time) == r.EndDay) {
        r.PassValue = r.TotalValue;
        passFound = true;
      }
    }
    if (n == est.LaterDays - 1) laterTotal = r.TotalValue;
    r.Series[n++] = static_cast<float>(r.TotalValue);
  }
  r.DataDays = n;
  const double a = r.TotalValue / n;  // average daily increase
  r.HasPass = passFound;
  r.Slope = a;

  // Days up to the newest daily record are answered from the data; only the days beyond it
  // from the projection, which runs from the newest total at the average daily increase.
  const TDateTime newest = r.BaseDay + (n - 1);
  const int dec = stores.RoomEst[slot].Data[target].Dec;
  const int later = est.LaterDays;
  TDateTime projectionEnd = 0;
  if (later > 0) {
    const TDateTime targetDay = r.BaseDay + later - 1;
    if (targetDay <= newest) {
      // The total through that day as the chart draws it, also on a day without a record.
      r.LaterValue = laterTotal;
      r.HasLater = true;
    } else {
      r.LaterValue = r.TotalValue + (targetDay - newest) * a;
      r.HasLater = true;
      projectionEnd = targetDay;
    }
  }

  // The first day whose total shows the value. A value above the newest total is reached only
  // after the newest day, and never by an accumulation that does not grow nor past the last date.
  // A value of 0 is a target not yet given.
  const double v = est.OverVal;
  const bool asked = v != 0;
  if (asked && RoundHalfEven(r.TotalValue, dec) >= v) {
    for (int j = 0; j < n && r.ReachDay == 0; ++j) {
      const double total = j == n - 1 ? r.TotalValue : r.Series[j];
      if (RoundHalfEven(total, dec) >= v) r.ReachDay = r.BaseDay + j;
    }
  } else if (asked && a > 0) {
    const double t = std::max(1.0, ReachOffset(r.TotalValue, a, v, dec));
    if (newest + t <= kLastShownDay) {
      r.ReachDay = newest + t;
      projectionEnd = std::max(projectionEnd, r.ReachDay);
    }
  }

  // The projection behind the answers, and its values on the days beyond the newest one.
  if (projectionEnd > 0) {
    r.ProjectionEnd = projectionEnd;
    const int newestIndex = n - 1;
    const double last = std::min<double>(projectionEnd - r.BaseDay, kDayCount - 1);
    for (; n <= last; ++n) {
      r.Series[n] = static_cast<float>(r.TotalValue + (n - newestIndex) * a);
    }
  }
  r.SeriesDays = n;
}

}  // namespace velk
