// SPDX-License-Identifier: MIT
#include "export/export_est.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "settings/settings_files.h"
#include "store/stores.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

TEST(ExportEstTest, DefaultsWriteReadAndOwnerOnlyWithAToken) {
  // Defaults come back before any file is written: Use 0 and a non-empty default site.
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  TExportEst est;
  ASSERT_TRUE(ReadExportEst(t.env, est));
  EXPECT_EQ(est.Use, 0);
  EXPECT_EQ(est.Site, DefaultExportSite());
  EXPECT_FALSE(est.Site.empty());

  // The site's own keys stay where they are.
  auto owned = std::make_unique<TStores>();
  TStores& stores = *owned;
  stores.SiteEst.Latitude = 34.3;
  ASSERT_TRUE(WriteSiteEst(t.env, stores.SiteEst));
  // Aggregate order: Use, Url, Token, Site.
  est = {1, "http://127.0.0.1:8086/write?db=uecs", "s3cret", "東農場"};
  ASSERT_TRUE(WriteExportEst(t.env, est));
  const std::string path = GetSysFolder(t.env) + "/RUDERADO.ini";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared, and a file holding a token must be owner read/write
  // only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TExportEst back;
  ASSERT_TRUE(ReadExportEst(t.env, back));
  EXPECT_EQ(back.Use, 1);
  EXPECT_EQ(back.Url, est.Url);
  EXPECT_EQ(back.Token, "s3cret");
  EXPECT_EQ(back.Site, "東農場");
  // Cleared first, so the value read next can only have come from the file.
  stores.SiteEst.Latitude = 0;
  ASSERT_TRUE(ReadSiteEst(t.env, stores.SiteEst));
  EXPECT_DOUBLE_EQ(stores.SiteEst.Latitude, 34.3);
  // The token never reaches the log.
  EXPECT_EQ(test::ReadFile(GetLogFilePath(t.env, t.env.Now())).find("s3cret"), std::string::npos);
}

// A token typed into the settings file by hand: the next read leaves the file owner-only.
TEST(ExportEstTest, ATokenTypedByHandMakesTheFileOwnerOnlyWhenRead) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  const std::string path = GetSysFolder(t.env) + "/RUDERADO.ini";
  test::WriteFile(path, "[export]\r\nUse=1\r\nToken=typed-by-hand\r\n");
  // World-readable before the read, so the read itself must make it 0600.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  TExportEst est;
  ASSERT_TRUE(ReadExportEst(t.env, est));
  EXPECT_EQ(est.Token, "typed-by-hand");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velk
