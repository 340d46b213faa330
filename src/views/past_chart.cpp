// SPDX-License-Identifier: MIT
#include "views/past_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/date_time.h"

namespace velk {
namespace {

// The y of a null point; MeanOfValidAverages also returns it when no record it reads is valid.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Conversion of a position difference to an integer without overflow for absurd times.
int32_t ClampToInt(double v) {
  // NaN fails every comparison, so it lands here too and v != v tells it apart: NaN gives 0 and
  // -3.0e9 gives -2'000'000'000, while 3.0e9 is caught by the next line.
  if (!(v > -2.0e9)) return v != v ? 0 : -2'000'000'000;
  if (v > 2.0e9) return 2'000'000'000;
  return static_cast<int32_t>(v);
}

// Maximum and minimum read their own fields; every other kind, moving averages and candles
// included, reads the average.
double CellValue(const TItemStat& cell, int kind) {
  switch (kind) {
    case kKindMax:
      return cell.Max;
    case kKindMin:
      return cell.Min;
    default:
      return cell.Avg;
  }
}

// Holds the source array and its length, so the record walk can ask for one record's statistic or
// for a moving average around its position.
struct TWalk {
  const TRecDat* Source;
  int Size;

  // Average, maximum or minimum of a record's cell; NaN (a null point) otherwise.
  double Statistic(const TRecDat& rec, int item, int kind) const {
    const TItemStat& cell = rec.Item[item];
    return cell.Valid ? CellValue(cell, kind) : kNaN;
  }
  // Moving average over the daily record at `pos` and the n - 1 earlier dates holding data.
  double Moving(int pos, int item, int kind) const {
    // The kind must be one of the three moving averages: kKind7Avg is index 1, so n = 7.
    const int n = kMovingAverageDays[kind - kKind3Avg];
    // Source positions grow towards the past, so the mean covers positions pos to pos + n - 1.
    // Invalid cells are skipped, not counted as zero, and the end of the source shortens the run.
    return MeanOfValidAverages(Source, Size, pos, n, item);
  }
};

}  // namespace

TPastWindow SetUpPastWindow(const TRoomDat& store, int span, double windowEnd) {
  TPastWindow w;
  w.Daily = IsDailySpan(span);
  // A 7-day span over the ring gives 7 × 288 = 2016 positions; a 30-day daily span gives 30.
  w.Count = w.Daily ? span : span * 288;
  w.Start = windowEnd - span;
  w.End = windowEnd;
  w.LabelFormat = w.Daily ? "mm/dd" : "mm/dd hh:nn";
  // Only daily labels can carry the year. A window ending on 1 January starts in December, so
  // without it its dates would repeat.
  if (w.Daily && DecodeDateTime(w.Start).Year != DecodeDateTime(w.End).Year) {
    w.LabelFormat = "yyyy/mm/dd";
  }
  // Days from the window end back to the newest data, negative when the window ends after it.
  // Newest data at 18:00 and an end at the following midnight give -0.25: offset 0 in daily mode
  // and trunc(-72) = -72 in 5-minute mode.
  const double behind = store.LastTime - windowEnd;
  // 5-minute positions cut towards zero; daily positions rounded, halves to the even neighbour.
  w.RecordOffset =
      w.Daily ? ClampToInt(std::nearbyint(behind)) : ClampToInt(std::trunc(behind * 288));
  return w;
}

double MeanOfValidAverages(const TRecDat* source, int size, int first, int count, int item) {
  double sum = 0;
  int n = 0;
  // Summed in 64 bits, so a large first plus count cannot overflow before it is capped at the
  // source size.
  const int last = static_cast<int>(std::min<int64_t>(int64_t{first} + count, size));
  // A negative first starts at position 0. A count of 0 or less, or no valid cell, leaves n at 0
  // and gives NaN.
  for (int p = std::max(first, 0); p < last; ++p) {
    const TItemStat& cell = source[p].Item[item];
    if (cell.Valid) {
      sum += cell.Avg;
      ++n;
    }
  }
  return n > 0 ? sum / n : kNaN;
}

void BuildPastChart(const TRoomDat& store, const TPastChecks& checks, int span, double windowEnd,
                    TPastChart& out) {
  for (TPastSeries& s : out.Series) s.Clear();
  out.Candles.clear();
  out.Window = SetUpPastWindow(store, span, windowEnd);
  const TPastWindow& w = out.Window;
  // 5-minute windows read the ring and daily windows the daily records; the size bounds every
  // position read below.
  const TRecDat* source = w.Daily ? store.Day : store.Rec;
  const int size = w.Daily ? kDayCount : kRingSize;

  const int first = std::max(w.RecordOffset, 0);
  for (int i = 0; i < kItemCount; ++i) {
    // Starts at the window end's position (never below 0) and takes Count - 1 positions towards
    // the past, so 29 for a 30-day span.
    out.FallbackMean[i] = MeanOfValidAverages(source, size, first, w.Count - 1, i);
  }

  // Two or more ticked items switch to multi-item mode: one kind, drawn for up to four items on
  // separate axes.
  out.Multi = CheckedItemCount(checks) >= 2;
  out.MultiKind = -1;
  out.MultiItems.fill(-1);
  int single = -1;
  if (out.Multi) {
    // The last ticked kind from the average to the 15-day moving average wins. Candles are not
    // considered, so candles alone leave MultiKind at -1.
    for (int k = kKindAvg; k <= kKind15Avg; ++k) {
      if (checks.Kind[k]) out.MultiKind = k;
    }
    int n = 0;
    // Items are taken in index order and stop at the fourth; MultiItemLimitText names these when
    // more are ticked.
    for (int i = 0; i < kItemCount && n < kMultiItemMax; ++i) {
      if (checks.Item[i]) out.MultiItems[n++] = i;
    }
  } else {
    single = FirstCheckedItem(checks);
  }

  const TWalk walk{source, size};
  // The walk runs oldest first, so each Add keeps X ascending.
  ForEachWindowRecord(store, w, [&](int pos, const TRecDat& rec) {
    // Every drawn record gets an axis point, whatever is ticked or drawn.
    out.Series[kSerAxis].Add(rec.Time, 0);
    if (out.Multi) {
      const bool moving = out.MultiKind >= kKind3Avg;
      // Without a kind, or with a moving average over a 5-minute span, only the axis point is
      // added.
      if (out.MultiKind < 0 || (moving && !w.Daily)) return;
      for (int k = 0; k < kMultiItemMax && out.MultiItems[k] >= 0; ++k) {
        const int item = out.MultiItems[k];
        // A moving average reads the daily positions from pos on, so it can include records older
        // than the window start.
        const double y = moving ? walk.Moving(pos, item, out.MultiKind)
                                : walk.Statistic(rec, item, out.MultiKind);
        out.Series[kSerLine1 + k].Add(rec.Time, y);
      }
      return;
    }
    // No item ticked: only axis points.
    if (single < 0) return;
    for (int k = kKindAvg; k <= kKindMin; ++k) {
      if (!checks.Kind[k]) continue;
      const double y = walk.Statistic(rec, single, k);
      // "最大" skips its null points, so its line joins the valid neighbours; the others break.
      if (k == kKindMax && std::isnan(y)) continue;
      // Kinds 0 to 5 and series 0 to 5 share their order, so kSerAvg + k is the kind's series.
      out.Series[kSerAvg + k].Add(rec.Time, y);
    }
    if (!w.Daily) return;
    for (int k = kKind3Avg; k <= kKind15Avg; ++k) {
      if (checks.Kind[k]) out.Series[kSerAvg + k].Add(rec.Time, walk.Moving(pos, single, k));
    }
    const TItemStat& cell = rec.Item[single];
    // A candle needs a valid cell. Its open and close come from store.Edge, indexed by the same
    // position as the daily record.
    if (checks.Kind[kKindCandle] && cell.Valid) {
      const TDayEdge& edge = store.Edge[pos];
      TCandle c{rec.Time, edge.Start[single], cell.Max, cell.Min, edge.End[single], true};
      // A close of 19.5 after a previous close of 20.0 makes a down candle. The first candle has
      // no previous one, so it is up when its close is not below its open.
      const double previous = out.Candles.empty() ? c.Open : out.Candles.back().Close;
      c.Up = c.Close >= previous;
      out.Candles.push_back(c);
    }
  });
}

TValueRange PaddedValueRange(bool found, double lower, double upper) {
  // The negated test also catches NaN bounds and an inverted range.
  if (!found || !(lower <= upper)) return {0, 10};
  if (lower == upper) {
    // A flat range of 50 gets half = max(1, 2) = 2, so 48 to 52; a flat 0 gets -1 to 1.
    const double half = std::max(1.0, std::abs(lower) * 0.04);
    return {lower - half, upper + half};
  }
  // 10 to 20 gives pad 0.4, so 9.6 to 20.4.
  const double pad = (upper - lower) * 0.04;
  // An infinite difference leaves the range unpadded.
  if (!std::isfinite(pad)) return {lower, upper};
  return {lower - pad, upper + pad};
}

std::string MultiItemLimitText(const TPastChart& chart, const TPastChecks& checks,
                               const TRoomEst& room) {
  // Empty while at most four items are ticked, so the label stays hidden.
  if (CheckedItemCount(checks) <= kMultiItemMax) return {};
  std::string drawn;
  // Expects a chart built by BuildPastChart from the same checks; the names of its drawn items are
  // joined by "、".
  for (const int item : chart.MultiItems) {
    if (item < 0) continue;
    if (!drawn.empty()) drawn += "、";
    drawn += room.Data[item].Name;
  }
  return "グラフに描けるのは" + std::to_string(kMultiItemMax) + "項目までです（表示中：" + drawn +
         "）";
}

std::vector<TLegendEntry> PastLegendEntries(const TPastChart& chart, const TPastChecks& checks,
                                            const TRoomEst& room) {
  static const char* const kKindNames[kKindCount] = {
      "平均値", "最高値", "最低値", "3日移動平均", "7日移動平均", "15日移動平均", "ローソク"};
  std::vector<TLegendEntry> entries;
  if (chart.Multi) {
    // A multi-item chart without a kind draws no line, so it has no entries.
    if (chart.MultiKind < 0) return entries;
    for (int k = 0; k < kMultiItemMax && chart.MultiItems[k] >= 0; ++k) {
      // An item whose series got no points gets no entry.
      if (chart.Series[kSerLine1 + k].X.empty()) continue;
      entries.push_back({kSerLine1 + k, room.Data[chart.MultiItems[k]].Name});
    }
    return entries;
  }
  if (FirstCheckedItem(checks) < 0) return entries;
  for (int k = kKindAvg; k <= kKind15Avg; ++k) {
    if (checks.Kind[k] && !chart.Series[kSerAvg + k].X.empty()) {
      entries.push_back({kSerAvg + k, kKindNames[k]});
    }
  }
  // One entry stands for the candles of both colours.
  if (checks.Kind[kKindCandle] && !chart.Candles.empty()) {
    entries.push_back({kSerCandle, kKindNames[kKindCandle]});
  }
  return entries;
}

std::vector<TEventMarker> EventMarkersIn(const TRoomEventDat& events, double start, double end) {
  std::vector<TEventMarker> markers;
  for (const TEventBase& e : events.Event) {
    // Date 0 marks an unused event; both window bounds are inclusive.
    if (e.Date != 0 && start <= e.Date && e.Date <= end) markers.push_back({e.Date, e.Text});
  }
  // The stable sort keeps the slot's order among events of the same time.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const TEventMarker& a, const TEventMarker& b) { return a.Time < b.Time; });
  return markers;
}

}  // namespace velk
