// SPDX-License-Identifier: MIT
// What the condition view's controls show, and the rules that tie them to a TCondEst.
#pragma once

#include <string>
#include <vector>

#include "analysis/cond_est.h"
#include "store/room_data.h"

namespace velk {

// The fixed entries of the comparison, judgement and duration lists (position = field value).
extern const char* const kCondCompareTexts[11];
extern const char* const kCondJudgeTexts[4];
extern const char* const kCondDurationTexts[2];

// The state of the controls: list positions, edit texts and the ON buttons of conditions 2 and 3
// (On[0] is always true).
struct TCondControls {
  std::string Name;
  int Target[kCondCount] = {};
  int CndA[kCondCount] = {};
  int Judge[kCondCount] = {};
  std::string Low[kCondCount];
  std::string High[kCondCount];
  bool On[kCondCount] = {true, false, false};
  int CndB = 0;
  std::string TimeVal;
};

// A set value with `dec` decimals (at least one), and more where fewer would not read back as
// the same 32-bit value: 25.3, 0.01, 0.05.
std::string SetValueText(float value, int dec);

// The controls showing `cond`; each set value with the decimals of its target item of `room`
// (none known: one), see SetValueText.
TCondControls ShowCondEst(const TCondEst& cond, const TRoomEst* room = nullptr);

struct TCondRules {
  bool LowVisible[kCondCount];
  bool HighVisible[kCondCount];  // the high edit and its "~"
  bool Enabled[kCondCount];      // lists and value edits of the condition
  bool TimeValVisible;
};

// Set values are shown only for a comparison with "[設定数値]", the high one only for a range;
// the duration only for "[継続時間]以上、継続した時"; a condition that is OFF is disabled.
TCondRules CondControlRules(const TCondControls& controls);

// What TakeCondEst refused: the conditions (0-based, each once) with a value edit that did not
// read, and whether the duration did not read as a whole number of minutes from 0 to 65535.
struct TCondTakeWarnings {
  std::vector<int> Conditions;
  bool TimeVal = false;
};

// Reads the controls into `cond`. A value edit that does not read leaves the condition's values
// from it onward as they were (low before high); a refused duration keeps the previous TimeVal.
TCondTakeWarnings TakeCondEst(const TCondControls& controls, TCondEst& cond);

}  // namespace velk
