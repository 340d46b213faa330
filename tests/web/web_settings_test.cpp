// SPDX-License-Identifier: MIT
#include "web/web_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Writes the site settings, then the web settings, and expects both to share the site settings
// file. That file must be owner-only, and every web value must read back as written.
TEST(WebSettingsTest, WrittenValuesReadBackAndTheFileIsOwnerOnly) {
  test::TestEnv t;
  TSiteEst site;
  site.Latitude = 35.5;
  ASSERT_TRUE(WriteSiteEst(t.env, site));
  TWebEst est;
  est.Use = 1;
  est.Port = 8123;
  est.Bind = "127.0.0.1";
  est.Key = NewWebKey();
  ASSERT_TRUE(WriteWebEst(t.env, est));
  struct stat st {};
  // Masking with 0777 keeps only the permission bits, so the file-type bits in st_mode do not
  // affect the comparison.
  ASSERT_EQ(::stat(GetSiteEstPath(t.env).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TWebEst back;
  ASSERT_TRUE(ReadWebEst(t.env, back));
  EXPECT_EQ(back.Use, 1);
  EXPECT_EQ(back.Port, 8123);
  EXPECT_EQ(back.Bind, "127.0.0.1");
  // The key must come back unchanged, so reading a valid stored key must not replace it with a new
  // one.
  EXPECT_EQ(back.Key, est.Key);
  // The site values stay, and a later write of the site keeps the file owner-only.
  TSiteEst siteBack;
  ASSERT_TRUE(ReadSiteEst(t.env, siteBack));
  EXPECT_DOUBLE_EQ(siteBack.Latitude, 35.5);
  // Rewriting only the site values must not widen the mode again, because the file still holds the
  // web key.
  ASSERT_TRUE(WriteSiteEst(t.env, site));
  ASSERT_EQ(::stat(GetSiteEstPath(t.env).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each bad value falls back to its own default, and the read still reports success. In the first
// file, Use=7, Port=80 and a key split by a space are all refused.
TEST(WebSettingsTest, BadValuesKeepTheDefaults) {
  test::TestEnv t;
  EnsureFolders(t.env);
  test::WriteFile(GetSiteEstPath(t.env),
                  "[web]\r\nUse=7\r\nPort=80\r\nKey=0123456789abcdef 0123456789abcde\r\n");
  TWebEst est;
  ASSERT_TRUE(ReadWebEst(t.env, est));
  EXPECT_EQ(est.Use, 0);
  EXPECT_EQ(est.Port, kDefaultWebPort);
  EXPECT_EQ(est.Key, "");
  // 65536 is one past the largest 16-bit port number.
  test::WriteFile(GetSiteEstPath(t.env), "[web]\r\nPort=65536\r\n");
  ASSERT_TRUE(ReadWebEst(t.env, est));
  EXPECT_EQ(est.Port, kDefaultWebPort);
}

// Reading can tighten the file's mode. Any non-empty key, valid or not, makes the file 0600 and
// logs the change. An empty key leaves 0644 untouched and writes no log line.
TEST(WebSettingsTest, AKeyTypedIntoAReadableFileMakesItOwnerOnlyWhenRead) {
  struct Case {
    const char* text;
    mode_t want;
  } cases[] = {
      {"[web]\r\nUse=1\r\nKey=0123456789abcdef0123456789abcdef\r\n", 0600},
      {"[web]\r\nKey=not-a-key-but-still-a-secret\r\n", 0600},
      {"[web]\r\nUse=0\r\nKey=\r\n", 0644},  // nothing to hide: left as it is
  };
  for (const Case& c : cases) {
    test::TestEnv t;
    EnsureFolders(t.env);
    const std::string path = GetSiteEstPath(t.env);
    test::WriteFile(path, c.text);
    // chmod sets a known starting mode regardless of the umask that WriteFile ran under.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    TWebEst est;
    ASSERT_TRUE(ReadWebEst(t.env, est));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want) << c.text;
    const std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
    // The log line must appear exactly when the mode was tightened, not otherwise.
    EXPECT_EQ(log.find("所有者だけが読めるようにしました") != std::string::npos, c.want == 0600)
        << log;
  }
}

// From the table: 16 to 64 characters are accepted, while 15 and 65 are refused. '-', '.', '_' and
// '~' are allowed, but spaces, '#', '&' and '=' are not. A non-hex 'g' is kept, so a hand-typed
// key need not be hex.
TEST(WebSettingsTest, HandTypedKeysAreKeptOrTheLogSaysWhyNot) {
  const std::pair<std::string, bool> cases[] = {
      {"0123456789abcdef0123456789abcdef", true},
      {"Tomato-House.2026_~", true},
      {"sixteen-chars-ok", true},
      {"fifteen-chars-x", false},
      {"a key with spaces in it", false},
      {"key#with&marks=1234", false},
      {"0123456789abcdef0123456789abcdeg", true},
      {std::string(64, 'k'), true},
      {std::string(65, 'k'), false},
  };
  for (const auto& [key, kept] : cases) {
    test::TestEnv t;
    EnsureFolders(t.env);
    test::WriteFile(GetSiteEstPath(t.env), "[web]\r\nUse=1\r\nKey=" + key + "\r\n");
    TWebEst est;
    ASSERT_TRUE(ReadWebEst(t.env, est));
    EXPECT_EQ(est.Key, kept ? key : std::string()) << key;
    const std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
    EXPECT_EQ(log.find("Web: 設定ファイルのキーは使えないため、新しいキーを作ります") !=
                  std::string::npos,
              !kept)
        << key << "\n"
        << log;
    // The key text must never reach the log, whether it was kept or refused.
    EXPECT_EQ(log.find(key), std::string::npos) << log;
  }
}

// All 20 keys pass IsWebKey, and a set of size 20 shows that no two of them are equal.
TEST(WebSettingsTest, NewKeysAreHexAndDiffer) {
  std::set<std::string> keys;
  for (int n = 0; n < 20; ++n) {
    const std::string key = NewWebKey();
    EXPECT_TRUE(IsWebKey(key)) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u);
}

}  // namespace
}  // namespace velk
