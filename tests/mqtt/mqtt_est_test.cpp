// SPDX-License-Identifier: MIT
#include "mqtt/mqtt_est.h"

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

TEST(MqttEstTest, Urls) {
  struct TCase {
    const char* Url;
    bool Ok;
    const char* Host;
    int Port;
    bool Tls;
  };
  const TCase cases[] = {
      {"mqtt://192.168.1.10", true, "192.168.1.10", 1883, false},
      {"mqtt://broker.local:1884/", true, "broker.local", 1884, false},
      {"mqtts://ha.example:8884", true, "ha.example", 8884, true},
      {"mqtts://ha.example", true, "ha.example", 8883, true},
      {"mqtt://[fe80::1]:1883", true, "fe80::1", 1883, false},
      {"mqtt://[::1]", true, "::1", 1883, false},
      {"http://host:1883", false, "", 0, false},
      {"mqtt://", false, "", 0, false},
      {"mqtt://:1883", false, "", 0, false},
      {"mqtt://host:0", false, "", 0, false},
      {"mqtt://host:65536", false, "", 0, false},
      {"mqtt://host:18x3", false, "", 0, false},
      {"mqtt://user:secret@host", false, "", 0, false},  // a password never rides in the URL
      {"mqtt://host/topic", false, "", 0, false},
      {"mqtt://ho st", false, "", 0, false},
      {"mqtt://[::1", false, "", 0, false},
      {"mqtt://[::1]x", false, "", 0, false},
  };
  for (const TCase& c : cases) {
    TMqttUrl u;
    EXPECT_EQ(ParseMqttUrl(c.Url, u), c.Ok) << c.Url;
    if (!c.Ok) continue;
    EXPECT_EQ(u.Host, c.Host) << c.Url;
    EXPECT_EQ(u.Port, c.Port) << c.Url;
    EXPECT_EQ(u.Tls, c.Tls) << c.Url;
  }
}

TEST(MqttEstTest, NodeNamesAndPrefixesHoldNoWildcardOrControlCharacter) {
  EXPECT_EQ(MqttNodeName("Green-House_PC.local"), "green-house_pclocal");
  EXPECT_EQ(MqttNodeName("温室"), "uecs-velk");
  EXPECT_EQ(MqttNodeName("a+b#c/d\n"), "abcd");
  EXPECT_FALSE(DefaultMqttNode().empty());
  EXPECT_EQ(MqttTopicPrefix("farm/velk", "x"), "farm/velk");
  EXPECT_EQ(MqttTopicPrefix("/farm//+/#/velk/", "x"), "farm/velk");
  EXPECT_EQ(MqttTopicPrefix("a\tb\r\n", "x"), "ab");
  EXPECT_EQ(MqttTopicPrefix("温室", "x"), "温室");
  EXPECT_EQ(MqttTopicPrefix("+/#", "uecs-velk"), "uecs-velk");
}

TEST(MqttEstTest, DefaultsWriteReadKeyByKeyAndOwnerOnlyWithAPassword) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  TMqttEst est;
  ASSERT_TRUE(ReadMqttEst(t.env, est));
  EXPECT_EQ(est.Use, 0);
  EXPECT_EQ(est.Prefix, "uecs-velk");
  EXPECT_EQ(est.Node, DefaultMqttNode());
  EXPECT_EQ(est.Discovery, 1);
  EXPECT_EQ(est.DiscoveryPrefix, "homeassistant");
  EXPECT_EQ(est.Interval, 10);

  // The site's own keys stay; without a password the file keeps its mode.
  auto stores = std::make_unique<TStores>();
  stores->SiteEst.Latitude = 34.3;
  ASSERT_TRUE(WriteSiteEst(t.env, stores->SiteEst));
  const std::string path = GetSysFolder(t.env) + "/RUDERADO.ini";
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  est.Use = 1;
  est.Url = "mqtt://127.0.0.1:1883";
  ASSERT_TRUE(WriteMqttEst(t.env, est));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  est = {1, "mqtts://ha.local", "grower", "pa ss\"wd", "/etc/ca.pem", "farm/east", "gh1", 0, "ha",
         30};
  ASSERT_TRUE(WriteMqttEst(t.env, est));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TMqttEst back;
  ASSERT_TRUE(ReadMqttEst(t.env, back));
  EXPECT_EQ(back.Use, 1);
  EXPECT_EQ(back.Url, est.Url);
  EXPECT_EQ(back.User, "grower");
  EXPECT_EQ(back.Password, "pa ss\"wd");
  EXPECT_EQ(back.CaFile, "/etc/ca.pem");
  EXPECT_EQ(back.Prefix, "farm/east");
  EXPECT_EQ(back.Node, "gh1");
  EXPECT_EQ(back.Discovery, 0);
  EXPECT_EQ(back.DiscoveryPrefix, "ha");
  EXPECT_EQ(back.Interval, 30);
  stores->SiteEst.Latitude = 0;
  ASSERT_TRUE(ReadSiteEst(t.env, stores->SiteEst));
  EXPECT_DOUBLE_EQ(stores->SiteEst.Latitude, 34.3);
  EXPECT_EQ(test::ReadFile(GetLogFilePath(t.env, t.env.Now())).find("pa ss"), std::string::npos);
}

TEST(MqttEstTest, HandEditedValuesAreBroughtIntoRange) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  test::WriteFile(GetSysFolder(t.env) + "/RUDERADO.ini",
                  "[mqtt]\r\nUse=yes\r\nNode=Big House!\r\nPrefix=a/+/b\r\nInterval=0\r\n"
                  "Discovery=2\r\n");
  TMqttEst est;
  ASSERT_TRUE(ReadMqttEst(t.env, est));
  EXPECT_EQ(est.Use, 0);
  EXPECT_EQ(est.Node, "bighouse");
  EXPECT_EQ(est.Prefix, "a/b");
  EXPECT_EQ(est.Interval, kMqttIntervalMin);
  EXPECT_EQ(est.Discovery, 1);
}

// A password typed into the settings file by hand: the next read leaves the file owner-only.
TEST(MqttEstTest, APasswordTypedByHandMakesTheFileOwnerOnlyWhenRead) {
  test::TestEnv t;
  ASSERT_TRUE(EnsureFolders(t.env));
  const std::string path = GetSysFolder(t.env) + "/RUDERADO.ini";
  test::WriteFile(path, "[mqtt]\r\nUse=1\r\nPassword=typed-by-hand\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  TMqttEst est;
  ASSERT_TRUE(ReadMqttEst(t.env, est));
  EXPECT_EQ(est.Password, "typed-by-hand");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velk
