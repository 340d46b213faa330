// SPDX-License-Identifier: MIT
#include "analysis/cond_view.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "analysis/cond_files.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

// Each value is shown with at least dec decimals and more when needed to read back as the same
// float: 25.27 with dec 1 stays "25.27", and 16777217, which a float cannot hold, shows as the
// 16777216.0 it became.
TEST(CondView, SetValuesKeepTheirPrecision) {
  struct Case {
    float value;
    int dec;
    const char* text;
  } cases[] = {
      {25.3f, 1, "25.3"},
      {25.27f, 1, "25.27"},
      {0.01f, 1, "0.01"},
      {0.05f, 1, "0.05"},
      {0.05f, 2, "0.05"},
      {10.0f, 0, "10.0"},  // at least one
      {10.0f, 3, "10.000"},
      {-0.04f, 1, "-0.04"},
      {1234567.0f, 1, "1234567.0"},
      {0.1f, 1, "0.1"},
      {1e-7f, 1, "0.0000001"},
      {16777217.0f, 1, "16777216.0"},
      {3.4028235e38f, 1, "340282346638528859811704183484516925440.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = SetValueText(c.value, c.dec);
    EXPECT_EQ(text, c.text);
    float back;
    ASSERT_TRUE(ReadSingleText(text, back));
    EXPECT_EQ(back, c.value);
  }
  // The smallest denormal only has to read back exactly; its text is not fixed.
  const float tiny = std::numeric_limits<float>::denorm_min();
  float back;
  ASSERT_TRUE(ReadSingleText(SetValueText(tiny, 1), back));
  EXPECT_EQ(back, tiny);
}

// Decimals follow each target's item in the room settings: radiation 0.2 shows as "0.20", while a
// target with no item, or a call without a room, falls back to one decimal. Taking the shown texts
// back must give the same floats and no warnings.
TEST(CondView, ShownWithTheTargetsDecimalsAndReadBackUnchanged) {
  TRoomEst room;
  SetDefaultRoomEst(1, room);  // 日射 2 decimals, 気温 1, CO2濃度 0
  TCondEst c;
  c.Target[0] = 0;
  c.Value_L[0] = 0.01f;
  c.Value_H[0] = 0.2f;
  c.Target[1] = 3;
  c.Value_L[1] = 1234567.0f;
  c.Target[2] = 12;  // no such item
  c.Value_L[2] = 25.27f;
  c.Use[1] = true;
  c.TimeVal = 65535;
  const TCondControls shown = ShowCondEst(c, &room);
  EXPECT_EQ(shown.Low[0], "0.01");
  EXPECT_EQ(shown.High[0], "0.20");
  EXPECT_EQ(shown.Low[1], "1234567.0");
  EXPECT_EQ(shown.Low[2], "25.27");
  EXPECT_EQ(shown.High[2], "30.0");
  EXPECT_EQ(ShowCondEst(c).High[0], "0.2");  // no room: one decimal
  EXPECT_TRUE(shown.On[1]);
  // On mirrors Use, and Use[2] is still its default false.
  EXPECT_FALSE(shown.On[2]);
  EXPECT_EQ(shown.TimeVal, "65535");
  TCondEst back;
  const TCondTakeWarnings warnings = TakeCondEst(shown, back);
  EXPECT_TRUE(warnings.Conditions.empty());
  EXPECT_FALSE(warnings.TimeVal);
  for (int i = 0; i < kCondCount; ++i) {
    EXPECT_EQ(back.Value_L[i], c.Value_L[i]);
    EXPECT_EQ(back.Value_H[i], c.Value_H[i]);
  }
  EXPECT_EQ(back.TimeVal, 65535);
}

// The low edit shows only when CndA is 0; the high edit only with CndA 0 and kJudgeInside or
// kJudgeOutside; a condition's controls are enabled when it is on. Any other CndA, such as 3 or
// 10, hides both edits.
TEST(CondView, ControlRules) {
  struct Case {
    int cndA, judge;
    bool on;
    bool low, high, enabled;
  };
  const Case cases[] = {
      {0, kJudgeAbove, true, true, false, true},     {0, kJudgeBelow, true, true, false, true},
      {0, kJudgeInside, true, true, true, true},     {0, kJudgeOutside, false, true, true, false},
      {3, kJudgeAbove, true, false, false, true},    {3, kJudgeOutside, true, false, false, true},
      {10, kJudgeBelow, false, false, false, false},
  };
  for (const Case& k : cases) {
    TCondControls c;
    for (int i = 0; i < kCondCount; ++i) {
      c.CndA[i] = k.cndA;
      c.Judge[i] = k.judge;
      c.On[i] = k.on;
    }
    const TCondRules r = CondControlRules(c);
    for (int i = 0; i < kCondCount; ++i) {
      EXPECT_EQ(r.LowVisible[i], k.low) << k.cndA << " " << k.judge;
      EXPECT_EQ(r.HighVisible[i], k.high) << k.cndA << " " << k.judge;
      // Condition 1 cannot be switched off.
      EXPECT_EQ(r.Enabled[i], i == 0 || k.enabled) << i;
    }
  }
  // TimeValVisible follows CndB alone: hidden at 0, shown at 1.
  TCondControls c;
  c.CndB = 0;
  EXPECT_FALSE(CondControlRules(c).TimeValVisible);
  c.CndB = 1;
  EXPECT_TRUE(CondControlRules(c).TimeValVisible);
}

// A field is taken only when it parses; otherwise the held value stays and the condition's index
// goes once into Conditions. Condition 0's bad low keeps its good high out as well, while
// condition 1 takes its low and keeps its high. Name, Use and CndB are taken regardless.
TEST(CondView, UnreadableEditsKeepThePreviousValues) {
  TCondEst held;
  held.Value_L[0] = held.Value_L[1] = held.Value_L[2] = 1.0f;
  held.Value_H[0] = held.Value_H[1] = held.Value_H[2] = 2.0f;
  held.TimeVal = 45;
  held.Use[0] = false;
  TCondControls c = ShowCondEst(TCondEst{});
  c.Name = "夜間";
  c.Low[0] = "abc";  // a bad low value leaves the high one too
  c.High[0] = "99";
  // Spaces around a number are accepted.
  c.Low[1] = " 12.5 ";
  c.High[1] = "１２";  // full-width digits do not read
  c.Low[2] = "x";
  c.High[2] = "y";  // one warning for the condition, not two
  c.On[2] = true;
  c.CndB = 0;
  c.TimeVal = "30分";
  TCondTakeWarnings warnings = TakeCondEst(c, held);
  EXPECT_EQ(warnings.Conditions, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(warnings.TimeVal);
  EXPECT_EQ(held.Name, "夜間");
  EXPECT_EQ(held.Value_L[0], 1.0f);
  EXPECT_EQ(held.Value_H[0], 2.0f);
  EXPECT_EQ(held.Value_L[1], 12.5f);
  EXPECT_EQ(held.Value_H[1], 2.0f);
  EXPECT_EQ(held.Value_L[2], 1.0f);
  EXPECT_TRUE(held.Use[0]);
  EXPECT_FALSE(held.Use[1]);
  EXPECT_TRUE(held.Use[2]);
  EXPECT_EQ(held.CndB, 0);
  EXPECT_EQ(held.TimeVal, 45);

  // The float range applies here too: 1e39 overflows a float and is refused.
  c = ShowCondEst(TCondEst{});
  c.Low[0] = "1e39";  // beyond a 32-bit float
  warnings = TakeCondEst(c, held);
  EXPECT_EQ(warnings.Conditions, (std::vector<int>{0}));
}

// TimeVal must be a whole number from 0 to 65535; 65536, -5 and 4294967296 set the warning and
// keep the held 45 instead of wrapping into range.
TEST(CondView, ADurationOutside16BitsIsRefusedNotWrapped) {
  struct Case {
    const char* text;
    bool refused;
    uint16_t timeVal;
  } cases[] = {
      {"70000", true, 45}, {"-5", true, 45},  {"65536", true, 45},      {"65535", false, 65535},
      {" 0 ", false, 0},   {"30", false, 30}, {"4294967296", true, 45},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TCondEst held;
    held.TimeVal = 45;
    TCondControls c = ShowCondEst(held);
    c.TimeVal = k.text;
    EXPECT_EQ(TakeCondEst(c, held).TimeVal, k.refused);
    EXPECT_EQ(held.TimeVal, k.timeVal);
  }
}

}  // namespace
}  // namespace velk
