// SPDX-License-Identifier: MIT
#include "analysis/cond_view.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "analysis/cond_files.h"
#include "base/number_format.h"

namespace velk {

// The position in each list is the value stored in the condition. Position 0 of the comparison
// list, "[設定数値]", is what CondControlRules treats as comparing with set values.
const char* const kCondCompareTexts[11] = {"[設定数値]", "日射",     "気温",     "湿度",
                                           "CO2濃度",    "飽差",     "結露温度", "水蒸気量",
                                           "地温",       "土壌水分", "風速"};
const char* const kCondJudgeTexts[4] = {"以上", "以下", "の範囲内", "の範囲外"};
// Position 1 is the choice that shows the duration edit (CndB == 1).
const char* const kCondDurationTexts[2] = {"成立時", "[継続時間]以上、継続した時"};

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Starting at `dec` decimals (at least one), adds decimals until the text reads back as the
// identical float. For example, 0.05f with dec 1 gives "0.1", which reads back differently, so the
// result is "0.05".
std::string SetValueText(float value, int dec) {
  // Enough fixed decimals for any float to read back, the smallest subnormal included.
  constexpr int kMostDecimals = 60;
  const double v = value;
  for (int d = std::max(dec, 1); d <= kMostDecimals; ++d) {
    std::string text = FormatFixed(v, d);
    float back;
    // NaN never compares equal, and infinities are refused by ReadSingleText, so those values fall
    // through to FormatFloat.
    if (ReadSingleText(text, back) && back == value) return text;
  }
  return FormatFloat(v);
}

TCondControls ShowCondEst(const TCondEst& cond, const TRoomEst* room) {
  TCondControls c;
  c.Name = cond.Name;
  for (int i = 0; i < kCondCount; ++i) {
    c.Target[i] = cond.Target[i];
    c.CndA[i] = cond.CndA[i];
    c.Judge[i] = cond.Judge[i];
    const int target = cond.Target[i];
    // Without a room, or with a target index outside the item range, values are shown with one
    // decimal.
    const int dec = room && target >= 0 && target < kItemCount ? room->Data[target].Dec : 1;
    c.Low[i] = SetValueText(cond.Value_L[i], dec);
    c.High[i] = SetValueText(cond.Value_H[i], dec);
    // Condition 1 is forced on whatever `cond` says; only conditions 2 and 3 follow Use.
    c.On[i] = i == 0 || cond.Use[i];
  }
  c.CndB = cond.CndB;
  c.TimeVal = std::to_string(cond.TimeVal);
  return c;
}

TCondRules CondControlRules(const TCondControls& controls) {
  TCondRules r{};
  for (int i = 0; i < kCondCount; ++i) {
    // A comparison other than position 0 compares with another item, so no set value is shown.
    const bool setValues = controls.CndA[i] == 0;
    // Only the range judgements need a second value, so the high edit appears just for them.
    const bool range = controls.Judge[i] == kJudgeInside || controls.Judge[i] == kJudgeOutside;
    r.LowVisible[i] = setValues;
    r.HighVisible[i] = setValues && range;
    r.Enabled[i] = i == 0 || controls.On[i];
  }
  r.TimeValVisible = controls.CndB == 1;
  return r;
}

// A low value that does not read keeps both stored values of that condition and records it once. A
// high value that does not read still takes the low value. Either way, that condition's index is
// listed once. The lists and ON state are always taken.
TCondTakeWarnings TakeCondEst(const TCondControls& controls, TCondEst& cond) {
  TCondTakeWarnings out;
  std::vector<int>& warnings = out.Conditions;
  cond.Name = controls.Name;
  for (int i = 0; i < kCondCount; ++i) {
    cond.Target[i] = controls.Target[i];
    cond.CndA[i] = controls.CndA[i];
    cond.Judge[i] = controls.Judge[i];
    float low, high;
    if (!ReadSingleText(controls.Low[i], low)) {
      warnings.push_back(i);
    } else {
      cond.Value_L[i] = low;
      if (ReadSingleText(controls.High[i], high)) {
        cond.Value_H[i] = high;
      } else {
        warnings.push_back(i);
      }
    }
    cond.Use[i] = i == 0 || controls.On[i];
  }
  cond.CndB = controls.CndB;
  int32_t minutes;
  // The duration text is trimmed here because, unlike ReadSingleText, the integer parse is given
  // the raw text.
  if (TryParseInt(Trim(controls.TimeVal), minutes) && minutes >= 0 && minutes <= UINT16_MAX) {
    cond.TimeVal = static_cast<uint16_t>(minutes);
  } else {
    out.TimeVal = true;
  }
  return out;
}

}  // namespace velk
