// SPDX-License-Identifier: MIT
#include "alarms/disk_notice.h"

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "support/faulty_files.h"
#include "support/test_env.h"

namespace velk {
namespace {

TEST(DiskNotice, TheBandLineSaysWhatTheDiskLacks) {
  test::TestEnv t;
  test::FaultyFiles files;
  t.env.Files = &files;
  TPendingWrites waiting;
  waiting.Lines.push_back({TPendingKind::MonthRecord, 1, "/x/Sys/Rcd/Room1_202011.TDB", "T,\r\n"});
  waiting.Folder = "/x/Sys/Rcd/";
  const struct {
    int64_t free;
    bool pending;
    TDiskLevel level;
    std::string line;
  } cases[] = {
      {300ll << 20, false, TDiskLevel::Ok, ""},
      {(150ll << 20) + 5, false, TDiskLevel::Low,
       "ディスクの空きが少なくなっています: 残り150MB（" + t.env.AppFolder + "）"},
      {0, true, TDiskLevel::Full, "ディスク容量不足: 記録を書き込めません（/x/Sys/Rcd/）"},
      {300ll << 20, true, TDiskLevel::Full,
       "ディスク容量不足: 記録を書き込めません（/x/Sys/Rcd/）"},
  };
  for (const auto& c : cases) {
    files.Room = c.free;
    TDiskWatch watch;
    CheckDiskSpace(t.env, watch);
    const TPendingWrites none;
    const TPendingWrites& pending = c.pending ? waiting : none;
    EXPECT_EQ(DiskLevel(pending, watch), c.level) << c.line;
    EXPECT_EQ(DiskBandLine(t.env, pending, watch), c.line);
  }
}

TEST(DiskNotice, TheChannelsHearOfTroubleOnceAndOfItsEnd) {
  TDiskNoticeState state;
  TAlarmNotice n;
  TDateTime now = EncodeDateTime(2020, 11, 13, 10, 0, 0);
  const TDateTime minute = 1.0 / 1440;
  ASSERT_TRUE(DiskNoticeDue(state, TDiskLevel::Low, "残りわずか", now, 540, n));
  EXPECT_EQ(n.State, "raised");
  EXPECT_EQ(n.Subject, "【注意】ディスクの空きが少なくなっています");
  EXPECT_EQ(n.Since, "2020-11-13T10:00:00+09:00");
  // Not queued (say the disk was full): tried again a minute later, not before.
  EXPECT_FALSE(DiskNoticeDue(state, TDiskLevel::Low, "残りわずか", now + minute / 2, 540, n));
  ASSERT_TRUE(DiskNoticeDue(state, TDiskLevel::Low, "残りわずか", now += minute, 540, n));
  state.Told = TDiskLevel::Low;
  EXPECT_FALSE(DiskNoticeDue(state, TDiskLevel::Low, "残りわずか", now += minute, 540, n));
  ASSERT_TRUE(DiskNoticeDue(state, TDiskLevel::Full, "書き込めません", now += minute, 540, n));
  EXPECT_EQ(n.Subject, "【警報】ディスク容量不足: 記録を書き込めません");
  EXPECT_EQ(n.Text, "書き込めません");
  EXPECT_NE(AlarmWebhookJson(n).find("\"text\":\"書き込めません\""), std::string::npos);
  state.Told = TDiskLevel::Full;
  // Writing works again, space still low: the end of the trouble is told.
  ASSERT_TRUE(DiskNoticeDue(state, TDiskLevel::Low, "残りわずか", now += minute, 540, n));
  EXPECT_EQ(n.State, "cleared");
  EXPECT_EQ(n.Text, "記録の書込が再開しました（残りわずか）");
  state.Told = TDiskLevel::Low;
  // Space freed: nothing to tell.
  EXPECT_FALSE(DiskNoticeDue(state, TDiskLevel::Ok, "", now += minute, 540, n));
  EXPECT_EQ(state.Told, TDiskLevel::Ok);
}

}  // namespace
}  // namespace velk
