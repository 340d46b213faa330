// SPDX-License-Identifier: MIT
#include "report/report_est.h"

#include <gtest/gtest.h>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Hours run 0 to 23 with one or two digits, and minutes must be two digits from 00 to 59.
// Surrounding spaces are allowed, but a sign, trailing text or bare digits are refused. The
// minutes are checked only on success.
TEST(ReportEst, TimeTexts) {
  const struct {
    const char* text;
    bool ok;
    int32_t minutes;
  } times[] = {
      {"06:00", true, 360}, {"6:05", true, 365},  {" 23:59 ", true, 1439}, {"0:00", true, 0},
      {"24:00", false, 0},  {"6:60", false, 0},   {"600", false, 0},       {"6:5", false, 0},
      {"", false, 0},       {"06:00x", false, 0}, {"-6:00", false, 0},
  };
  for (const auto& c : times) {
    int32_t m = -1;
    EXPECT_EQ(ParseReportTime(c.text, m), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(m, c.minutes) << c.text;
    }
  }
  // The text form pads the hour to two digits.
  EXPECT_EQ(ReportTimeText(365), "06:05");
}

// A site file with no report section reads as off, 06:00 and never sent. Writing adds a [report]
// section of CRLF lines, with the time as HH:MM and LastSent as yyyy/mm/dd. The [basic] section is
// kept.
TEST(ReportEst, SectionKeepsTheRestOfTheSiteFile) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  test::WriteFile(GetSiteEstPath(t.env), "[basic]\r\nLatitude=35.5\r\n");
  TReportEst est;
  ASSERT_TRUE(ReadReportEst(t.env, est));  // defaults: off, 06:00
  EXPECT_EQ(est.Use, 0);
  EXPECT_EQ(est.TimeMinutes, 360);
  EXPECT_EQ(ReadReportLastSent(t.env), 0);

  est = {1, 7 * 60 + 30};
  ASSERT_TRUE(WriteReportEst(t.env, est));
  ASSERT_TRUE(WriteReportLastSent(t.env, EncodeDate(2026, 12, 12)));
  const std::string text = test::ReadFile(GetSiteEstPath(t.env));
  EXPECT_NE(text.find("Latitude=35.5\r\n"), std::string::npos);
  EXPECT_NE(text.find("[report]\r\nUse=1\r\nTime=07:30\r\nLastSent=2026/12/12\r\n"),
            std::string::npos)
      << text;
  TReportEst back;
  ASSERT_TRUE(ReadReportEst(t.env, back));
  EXPECT_EQ(back.Use, 1);
  EXPECT_EQ(back.TimeMinutes, 450);
  EXPECT_EQ(ReadReportLastSent(t.env), EncodeDate(2026, 12, 12));

  // A time that does not read keeps the default.
  test::WriteFile(GetSiteEstPath(t.env), "[report]\r\nUse=1\r\nTime=late\r\n");
  ASSERT_TRUE(ReadReportEst(t.env, back));
  EXPECT_EQ(back.TimeMinutes, 360);
}

// The day due at a moment, and whether it goes, with the last report sent.
TEST(ReportEst, DueOnceADayAtItsTimeAndAtStartWhenMissing) {
  // The report due is always for a day that has fully passed. Before 06:00 that is the day before
  // yesterday; from 06:00 it is yesterday. It goes if the last report sent is older than that day.
  // After a week without one, only yesterday is due, with no backfill of the missing days.
  const TDateTime d = EncodeDate(2026, 12, 13);
  const TReportEst on{1, 360};
  const struct {
    const char* what;
    TDateTime now;
    TDateTime lastSent;
    bool due;
    TDateTime day;
  } cases[] = {
      {"05:59:59, the day before's report sent", d + 6.0 / 24 - kSecond, d - 2, false, 0},
      {"06:00 sharp", d + 6.0 / 24, d - 2, true, d - 1},
      {"06:01, already sent", d + 6.0 / 24 + kMinute, d - 1, false, 0},
      {"23:59, already sent", d + 1 - kMinute, d - 1, false, 0},
      {"start at 09:00, never sent", d + 9.0 / 24, 0, true, d - 1},
      {"start at 09:00, last sent a week ago", d + 9.0 / 24, d - 8, true, d - 1},
      {"start at 03:00, yesterday's missing", d + 3.0 / 24, d - 3, true, d - 2},
      {"start at 03:00, yesterday's sent", d + 3.0 / 24, d - 2, false, 0},
  };
  for (const auto& c : cases) {
    TDateTime day = 0;
    EXPECT_EQ(ReportDue(on, c.now, c.lastSent, day), c.due) << c.what;
    if (c.due) {
      EXPECT_EQ(day, c.day) << c.what;
    }
  }
  TDateTime day = 0;
  // With Use 0, nothing is due even when nothing was ever sent.
  EXPECT_FALSE(ReportDue(TReportEst{0, 360}, d + 0.5, 0, day));
}

}  // namespace
}  // namespace velk
