// SPDX-License-Identifier: MIT
// The recorder's writes to the monthly and record CSV files through the environment's file layer.
#include <gtest/gtest.h>

#include "base/file_io.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "support/faulty_files.h"
#include "support/test_env.h"

namespace velk {
namespace {

TEST(RecorderWrites, GoThroughTheFileLayer) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  test::FaultyFiles files;
  t.env.Files = &files;
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  TRecDat r{};
  r.Time = t.env.Now();
  r.Item[0] = {1, 1, 2, 0.5f};
  const TEventBase event{t.env.Now(), "定植", {}};

  // An endless disk: every write lands.
  ASSERT_TRUE(CreateRecordCsv(t.env, 1, room));
  ASSERT_TRUE(AppendRecordCsv(t.env, 1, "", r));
  ASSERT_TRUE(AppendMonthRecord(t.env, 1, r));
  ASSERT_TRUE(AppendMonthEvent(t.env, 1, event));
  EXPECT_EQ(files.Appends, 3);

  // A full disk: every write fails and no file changes.
  const std::string csv = test::ReadFile(GetRecordCsvPath(t.env, 1));
  const std::string month = test::ReadFile(GetMonthFilePath(t.env, 1, r.Time));
  files.Room = 0;
  EXPECT_FALSE(CreateRecordCsv(t.env, 2, room));
  EXPECT_FALSE(AppendRecordCsv(t.env, 1, "", r));
  EXPECT_FALSE(AppendMonthRecord(t.env, 1, r));
  EXPECT_FALSE(AppendMonthEvent(t.env, 1, event));
  EXPECT_EQ(test::ReadFile(GetRecordCsvPath(t.env, 1)), csv);
  EXPECT_EQ(test::ReadFile(GetMonthFilePath(t.env, 1, r.Time)), month);
  EXPECT_FALSE(FileExists(GetRecordCsvPath(t.env, 2)));
}

}  // namespace
}  // namespace velk
