// SPDX-License-Identifier: MIT
#include "report/report_text.h"

#include <gtest/gtest.h>

#include "report/report_fixture.h"

namespace velk {
namespace {

using test::kReportDay;

// Each test gets the fixture stores and the report for the fixture day, with 10.0 as the base that
// the text shows as "基準 10℃".
class ReportText : public ::testing::Test {
 protected:
  ReportText() {
    test::FillReportFixture(stores);
    report = BuildDailyReport(stores, kReportDay, 10.0);
  }
  TStores stores;
  TDailyReport report;
};

TEST_F(ReportText, MailTextOfTheFixtureDay) {
  const std::string text = ReportMailText(stores, report);
  // Each block is looked for as a substring, so lines inside a block must follow in this order,
  // while the first block stops at "日の出 " and leaves the sunrise time unchecked.
  for (const char* line : {
           "UECS-VELK 日報\n2026年12月12日(土)\n日の出 ",
           "\n■1号棟\n日射量 最高 0.50 / 平均 0.20 / 最低 0.00 kW/㎡(MJ)\n"
           "　合計 14.40 MJ/㎡\n"
           "気温 最高 30.0 / 平均 14.6 / 最低 5.0 ℃\n"
           "　昼 20.0 / 夜 11.0 / 昼夜差 9.0 ℃\n"
           "湿度 最高 90.0 / 平均 76.5 / 最低 60.0 ％\n"
           "CO2濃度 最高 600 / 平均 490 / 最低 400 ppm\n"
           "積算気温 11.6 ℃日 (2026/12/10から3日目、基準 10℃)\n"
           "警報 1件・解除 1件\n"
           "　02:41 警報: 気温 3.2℃ 下限5.0未満\n"
           "　03:10 警報解除: 気温\n"
           "メモ 1件\n"
           "　09:12 灌水20分\n"
           "受信なし 計4時間 (最長 05:55〜07:55)\n",
           "\n■2号棟\n記録なし (終日受信なし)\n警報なし\n",
       }) {
    // On failure the whole text is printed after the missing block.
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  }
  // Neither memo heading appears in the fixture day's text.
  EXPECT_EQ(text.find("前日のメモ"), std::string::npos);
  EXPECT_EQ(text.find("今日のメモ"), std::string::npos);
  EXPECT_EQ(ReportSubject(stores, report), "【日報】12月12日(土) 1号棟 5.0〜30.0℃ 2号棟 記録なし");
}

TEST_F(ReportText, ShortTextIsAFewLinesPerRoom) {
  // 5000 bytes leaves room for everything; the accumulated temperature 11.6 of the long text shows
  // here as a whole 12.
  EXPECT_EQ(ReportShortText(stores, report, 5000),
            "【日報】12月12日(土) 最高/平均/最低\n"
            "■1号棟\n"
            "気温 30.0/14.6/5.0℃ 昼夜差9.0\n"
            "湿度 90.0/76.5/60.0％ CO2濃度 600/490/400ppm\n"
            "日射14.4MJ 積算12℃日\n"
            "警報1 解除1 メモ1 受信なし4時間\n"
            "■2号棟\n"
            "記録なし\n");
}

// Cuts at whole lines first, then at whole characters, always keeping room for "…" (3 bytes). At
// 13 bytes, "気温\n" (7) plus "…" fits but adding "湿度\n" (7 more) does not; at 5, only the ellipsis
// fits; at 2, not even that.
TEST(ReportTextShorten, CutsAtLinesThenAtCharacters) {
  const struct {
    const char* text;
    size_t max;
    const char* want;
  } cases[] = {
      {"気温\n湿度\n", 100, "気温\n湿度\n"},
      {"気温\n湿度\n", 13, "気温\n…"},  // "気温\n" is 7 bytes, "…" 3
      {"気温湿度\n", 10, "気温…"},      // 7 bytes left: two characters of three bytes
      {"気温湿度\n", 8, "気…"},
      {"気温湿度\n", 5, "…"},
      {"気温湿度\n", 2, ""},
  };
  for (const auto& c : cases) {
    const std::string got = ShortenText(c.text, c.max);
    EXPECT_EQ(got, c.want) << c.text << " / " << c.max;
    // Whatever the case, the result never passes the byte limit.
    EXPECT_LE(got.size(), c.max);
  }
}

TEST(ReportTextDuration, HoursAndMinutes) {
  EXPECT_EQ(DurationText(0), "0分");
  EXPECT_EQ(DurationText(45), "45分");
  // 170 minutes is 2 hours and 50; a whole number of hours, as 1440, has no minutes part.
  EXPECT_EQ(DurationText(170), "2時間50分");
  EXPECT_EQ(DurationText(1440), "24時間");
}

}  // namespace
}  // namespace velk
