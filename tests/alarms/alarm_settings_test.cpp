// SPDX-License-Identifier: MIT
#include "alarms/alarm_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/text_encoding.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

class AlarmSettings : public ::testing::Test {
 protected:
  // Each test gets the folders of its own test environment before any settings file is written.
  void SetUp() override { ASSERT_TRUE(EnsureFolders(t.env)); }
  // Returns only the permission bits of the file, or -1 when stat fails, for example when the file
  // is absent.
  int Mode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
  test::TestEnv t;
};

TEST_F(AlarmSettings, MissingFilesGiveTheDefaults) {
  // The fields are preset to values that are not the defaults. This shows that reading with no
  // files resets them (Delay 3 to 10, Beep 1 to 0) rather than leaving them.
  TAlarmSettings s;
  s.Room[1].Delay = 3;
  s.Notify.Beep = 1;
  ReadAllAlarmEst(t.env, s);
  for (const TAlarmEst& r : s.Room) {
    EXPECT_EQ(r.Delay, 10);
    EXPECT_EQ(r.Lost, 1);
    for (uint8_t u : r.Use) EXPECT_EQ(u, 0);
  }
  EXPECT_EQ(s.Notify.Beep, 0);
  EXPECT_EQ(s.Notify.ReminderHours, 6);
  EXPECT_TRUE(s.Notify.MailUrl.empty());
}

TEST_F(AlarmSettings, HandWrittenKeysReadWithBadValuesAtTheirDefaults) {
  // Each key tests one rule. Use1=1 is on, the unparseable Use3=x stays 0, and Use4=7 counts as on
  // (1). Delay=abc falls back to the default 10, and Lost=0 is honoured.
  test::WriteFile(GetRoomEstPath(t.env, 2),
                  "[alarm]\r\nUse1=1\r\nUse3=x\r\nUse4=7\r\nDelay=abc\r\nLost=0\r\n");
  // 5000 minutes is clamped to the 1440 maximum, as ClampAlarmDelay does.
  test::WriteFile(GetRoomEstPath(t.env, 3), "[alarm]\r\nDelay=5000\r\n");
  // ReminderHours=-3 reads as 0. The MailTo value with spaces and empty entries splits into just
  // two trimmed addresses.
  test::WriteFile(GetSiteEstPath(t.env),
                  "[notify]\r\nBeep=1\r\nMailUrl=smtps://mail.example.org:465\r\n"
                  "MailTo= a@example.org , b@example.org,,\r\nReminderHours=-3\r\n");
  TAlarmSettings s;
  ReadAllAlarmEst(t.env, s);
  EXPECT_EQ(s.Room[2].Use[1], 1);
  EXPECT_EQ(s.Room[2].Use[3], 0);
  EXPECT_EQ(s.Room[2].Use[4], 1);
  EXPECT_EQ(s.Room[2].Delay, 10);
  EXPECT_EQ(s.Room[2].Lost, 0);
  EXPECT_EQ(s.Room[3].Delay, 1440);
  EXPECT_EQ(s.Notify.Beep, 1);
  EXPECT_EQ(s.Notify.MailUrl, "smtps://mail.example.org:465");
  EXPECT_EQ(s.Notify.ReminderHours, 0);
  EXPECT_EQ(SplitMailTo(s.Notify.MailTo),
            (std::vector<std::string>{"a@example.org", "b@example.org"}));
}

TEST_F(AlarmSettings, WritingKeepsEveryOtherLineByteForByte) {
  const std::string path = GetRoomEstPath(t.env, 1);
  // The file is stored in CP932 and holds a comment line ending in a bare LF. Both must survive
  // the writes unchanged, which the byte comparison of the head checks.
  const std::string head = Utf8ToCp932("[basic]\r\nName=東棟\r\n; mine\n[data]\r\nName1=気温\r\n");
  test::WriteFile(path,
                  head + "UpperLimit1=30\r\nLowerLimit1=5\r\n[growth]\r\nBeginDate=2026/1/2\r\n");
  TAlarmEst est;
  est.Use[1] = 1;
  est.Delay = 1;
  ASSERT_TRUE(WriteAlarmEst(t.env, 1, est));
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  room.Data[1].UpperLimit = 28.5;
  room.Data[1].LowerLimit = 5;
  // Two separate writes go to the same file: the alarm keys into a new [alarm] section and the
  // limits into the existing [data] keys. Neither may disturb the other or the [growth] section.
  ASSERT_TRUE(WriteItemLimits(t.env, 1, room));
  const std::string bytes = test::ReadFile(path);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_NE(bytes.find("UpperLimit1=28.5\r\nLowerLimit1=5\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[growth]\r\nBeginDate=2026/1/2\r\n"), std::string::npos);
  // The new section lists Use0 before Use1, so every Use key is written, including the ones that
  // are off.
  EXPECT_NE(bytes.find("[alarm]\r\nUse0=0\r\nUse1=1\r\n"), std::string::npos);

  TAlarmEst back;
  ASSERT_TRUE(ReadAlarmEst(t.env, 1, back));
  EXPECT_EQ(back.Use[1], 1);
  EXPECT_EQ(back.Delay, 1);
  TRoomEst roomBack;
  ASSERT_TRUE(ReadRoomEst(t.env, 1, roomBack));
  // Read back through the room reader, the CP932 name comes out as UTF-8 again.
  EXPECT_EQ(roomBack.Name, "東棟");
  EXPECT_EQ(roomBack.Data[1].UpperLimit, 28.5);
}

TEST_F(AlarmSettings, APasswordFileIsOwnerOnly) {
  const std::string path = GetSiteEstPath(t.env);
  test::WriteFile(path, "[basic]\r\nLatitude=35\r\n");
  ::chmod(path.c_str(), 0644);
  TNotifyEst est;
  est.MailUrl = "smtp://127.0.0.1:2525";
  ASSERT_TRUE(WriteNotifyEst(t.env, est));
  // Without a secret the write keeps the existing 0644 mode.
  EXPECT_EQ(Mode(path), 0644);  // no password yet
  est.MailPassword = "s3cret";
  ASSERT_TRUE(WriteNotifyEst(t.env, est));
  EXPECT_EQ(Mode(path), 0600);
  // The site settings written afterwards keep it private.
  TSiteEst site;
  ASSERT_TRUE(WriteSiteEst(t.env, site));
  // WriteSiteEst rewrites the same file, and it keeps 0600 because a password is still stored
  // there.
  EXPECT_EQ(Mode(path), 0600);
  TNotifyEst back;
  ASSERT_TRUE(ReadNotifyEst(t.env, back));
  EXPECT_EQ(back.MailPassword, "s3cret");
  EXPECT_EQ(back.MailUrl, "smtp://127.0.0.1:2525");

  // A new file never exists with wider access while it holds the password.
  std::remove(path.c_str());
  // With the file deleted, the write creates it at 0600 directly.
  ASSERT_TRUE(WriteNotifyEst(t.env, est));
  EXPECT_EQ(Mode(path), 0600);

  // A password typed into the file by hand: the next read narrows it.
  ::chmod(path.c_str(), 0664);
  // Reading alone narrows a file that holds a password and has been widened by hand, here from
  // 0664 to 0600.
  ASSERT_TRUE(ReadNotifyEst(t.env, back));
  EXPECT_EQ(Mode(path), 0600);
}

// A URL that carries a secret keeps the file owner-only as a password does; a webhook URL always
// does, as services put the token into its path.
TEST_F(AlarmSettings, AUrlWithASecretMakesTheFileOwnerOnly) {
  struct Case {
    // A pointer to a member lets one table set any of the three URL fields of TNotifyEst.
    std::string TNotifyEst::*Field;
    const char* Url;
    int Mode;
  };
  // An ntfy URL with only a topic path stays 0644, while a query credential or user info makes it
  // 0600. Both webhook URLs give 0600, even the one with no token key.
  const Case cases[] = {
      {&TNotifyEst::NtfyUrl, "https://ntfy.sh/gh-4711", 0644},
      {&TNotifyEst::NtfyUrl, "https://ntfy.example.jp/gh?auth=QmFzaWM", 0600},
      {&TNotifyEst::NtfyUrl, "https://grower:pw@ntfy.example.jp/gh", 0600},
      {&TNotifyEst::MailUrl, "smtp://grower:pw@mail.example.jp:587", 0600},
      {&TNotifyEst::Webhook, "https://hooks.example.jp/x?token=abc", 0600},
      {&TNotifyEst::Webhook, "https://discord.example/api/webhooks/1/T0KEN", 0600},
  };
  const std::string path = GetSiteEstPath(t.env);
  for (const Case& c : cases) {
    test::WriteFile(path, "[basic]\r\nLatitude=35\r\n");
    ::chmod(path.c_str(), 0644);
    TNotifyEst est;
    est.*c.Field = c.Url;
    ASSERT_TRUE(WriteNotifyEst(t.env, est));
    EXPECT_EQ(Mode(path), c.Mode) << c.Url;
  }
}

TEST(UrlSecret, Table) {
  struct Case {
    const char* Url;
    bool UserInfo;
    bool Secret;
  };
  // User info counts only before the host: an "@" in the path does not count. The secret key match
  // ignores case ("Token") and also finds access_token. "tokens" is no match, and a key in the
  // fragment is not read.
  const Case cases[] = {
      {"smtp://mail.example.jp:587", false, false},
      {"smtp://grower:pw@mail.example.jp:587", true, true},
      {"smtp://grower@mail.example.jp", true, true},
      {"https://example.jp/a@b", false, false},  // "@" in the path is no user info
      {"https://example.jp/hook?Token=abc", false, true},
      {"https://example.jp/hook?room=1&access_token=abc", false, true},
      {"https://example.jp/hook?tokens=abc#token=x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHoldsUserInfo(c.Url), c.UserInfo) << c.Url;
    EXPECT_EQ(UrlHoldsSecret(c.Url), c.Secret) << c.Url;
  }
}

// Addresses SMTP takes between angle brackets, and what would inject a command or hold the queue.
TEST(MailAddress, Table) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  // Every address rejected here has a character that would break SMTP's angle-bracket syntax or
  // split the address: brackets, CR/LF, a space or tab, a second "@", a missing local part or
  // domain, or non-ASCII.
  const Case cases[] = {
      {"grower@example.org", true},
      {"a.b+alarm@mail.example.co.jp", true},
      {"grower@example.org>\r\nRCPT TO:<evil@example.org", false},
      {"grower@example.org>", false},
      {"<grower@example.org", false},
      {"grower@example.org helper@example.org", false},
      {"grower", false},
      {"@example.org", false},
      {"grower@", false},
      {"a@b@c", false},
      {"grower@exa\tmple.org", false},
      {"栽培@example.org", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMailAddress(c.Text), c.Valid) << c.Text;
  EXPECT_TRUE(IsMailAddressList("a@example.org, b@example.org"));
  EXPECT_FALSE(IsMailAddressList("a@example.org, b@example.org>"));
  // An empty list is not a valid list.
  EXPECT_FALSE(IsMailAddressList(""));
  EXPECT_TRUE(IsHttpUrl("https://hooks.example.jp/abc"));
  EXPECT_TRUE(IsHttpUrl("http://127.0.0.1:8080/x"));
  EXPECT_FALSE(IsHttpUrl("ftp://hooks.example.jp/x"));
  EXPECT_FALSE(IsHttpUrl("file:///etc/passwd"));
  // A scheme with no host, or a space in the host, is rejected as well as a scheme that is not
  // http(s).
  EXPECT_FALSE(IsHttpUrl("https://"));
  EXPECT_FALSE(IsHttpUrl("https://a b"));
}

// A hand-written [notify]: bad addresses and a URL that is not http(s) are not used (one log line
// each), the channels' keys are read, and a file with a token becomes owner-only.
TEST_F(AlarmSettings, HandWrittenNotifyKeysAreChecked) {
  const std::string path = GetSiteEstPath(t.env);
  test::WriteFile(path,
                  test::ReadFile(std::string(VELK_FIXTURES) + "/alarms/notify_hand_written.ini"));
  ::chmod(path.c_str(), 0644);
  TNotifyEst est;
  // The read drops the values that fail checking, so MailFrom and Webhook come back empty. A
  // LineUrl that is not set falls back to kLineDefaultUrl.
  ASSERT_TRUE(ReadNotifyEst(t.env, est));
  EXPECT_EQ(est.MailTo, "grower@example.org,helper@example.org");
  EXPECT_EQ(est.MailFrom, "");
  EXPECT_EQ(est.Webhook, "");
  EXPECT_EQ(est.LineToken, "LINE-T0KEN");
  EXPECT_EQ(est.LineTo, "U1111,C2222");
  EXPECT_EQ(est.LineUrl, kLineDefaultUrl);
  EXPECT_EQ(est.NtfyUrl, "https://ntfy.sh/gh-4711");
  EXPECT_EQ(est.AlarmChannels, kChannelMail | kChannelLine);
  // A key that is present but empty means no channels, unlike a missing key, which means every
  // channel.
  EXPECT_EQ(est.ReportChannels, 0);  // present and empty: none
  EXPECT_EQ(Mode(path), 0600);
  const std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
  EXPECT_NE(log.find("Setting: 正しくないメールアドレスを使いません"), std::string::npos);
  EXPECT_NE(log.find("Setting: http(s)でないURLを使いません"), std::string::npos);
  // The log notes rejected settings but never the token values.
  EXPECT_EQ(log.find("T0KEN"), std::string::npos);

  // Written back and read again, the choice of channels stays; a missing key means every one.
  est.ReportChannels = kChannelNtfy | kChannelWebhook;
  ASSERT_TRUE(WriteNotifyEst(t.env, est));
  TNotifyEst back;
  ASSERT_TRUE(ReadNotifyEst(t.env, back));
  EXPECT_EQ(back.ReportChannels, kChannelNtfy | kChannelWebhook);
  EXPECT_EQ(back.AlarmChannels, kChannelMail | kChannelLine);
  EXPECT_EQ(TNotifyEst{}.AlarmChannels, kAllNotifyChannels);
}

TEST_F(AlarmSettings, AFailedWriteLogsThePathOnly) {
  const std::string path = GetSiteEstPath(t.env);
  test::WriteFile(path, "[notify]\r\n");
  ::chmod(path.c_str(), 0400);
  TNotifyEst est;
  est.MailPassword = "s3cret";
  est.Webhook = "https://hooks.example.org/T0KEN";
  EXPECT_FALSE(WriteNotifyEst(t.env, est));
  const std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
  EXPECT_NE(log.find("Setting: 設定ファイルの書込失敗: " + path), std::string::npos);
  // On failure only the path is logged; neither the password nor the webhook token appears in the
  // log.
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(log.find("T0KEN"), std::string::npos);
  ::chmod(path.c_str(), 0600);
}

}  // namespace
}  // namespace velk
