// SPDX-License-Identifier: MIT
#include "app/header_texts.h"

#include <gtest/gtest.h>

#include "settings/settings_files.h"

namespace velk {
namespace {

// A begin date on today's calendar date is day 1, and the weeks are split from that day number:
// Oct 22 to Nov 13 is 22 days apart, so day 23, which is 3 weeks and 2 days.
TEST(HeaderTexts, GrowthDaysCountFromOne) {
  // Today carries 09:05 while one case begins at 23:59 on the same date, so only whole dates
  // count.
  const double today = EncodeDateTime(2020, 11, 13, 9, 5);
  const struct {
    double from;
    const char* expected;
  } cases[] = {
      {EncodeDate(2020, 11, 13), "0週1日 / 1日目"},
      {EncodeDateTime(2020, 11, 13, 23, 59), "0週1日 / 1日目"},
      {EncodeDate(2020, 11, 6), "1週1日 / 8日目"},
      {EncodeDate(2020, 10, 22), "3週2日 / 23日目"},
      {EncodeDate(2020, 11, 14), "0週2日 / 2日目"},  // a begin date after today counts the same way
  };
  for (const auto& c : cases) EXPECT_EQ(GrowthDaysText(c.from, today), c.expected);
}

TEST(HeaderTexts, AnUnknownMomentShowsDashesNot1899) {
  // A file slot before any import, or a cultivating room without a begin date.
  EXPECT_EQ(HeaderTimeText(0.0), "--");
  EXPECT_EQ(HeaderTimeText(EncodeDateTime(2020, 11, 12, 1, 55)), "2020年11月12日 01:55.00");
  // Zero as either the begin date or today gives dashes rather than a count.
  EXPECT_EQ(GrowthDaysText(0.0, 0.0), "--");
  EXPECT_EQ(GrowthDaysText(0.0, EncodeDate(2026, 12, 12)), "--");
  EXPECT_EQ(GrowthDaysText(EncodeDate(2026, 12, 12), 0.0), "--");
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  room.Use = kUseCultivating;
  // A cultivating room with a zero begin date shows the same dashes.
  room.BeginDate = 0.0;
  EXPECT_EQ(RoomGrowthText(room, EncodeDate(2026, 12, 12)), "--");
}

TEST(HeaderTexts, RoomStateAndListEntries) {
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  const double today = EncodeDate(2020, 11, 13);
  // A default room is unused, and both the paused use and an unrecognised use value such as 7 read
  // as paused.
  EXPECT_EQ(RoomGrowthText(room, today), "未使用棟");
  room.Use = kUsePaused;
  EXPECT_EQ(RoomGrowthText(room, today), "栽培休止中");
  room.Use = 7;
  EXPECT_EQ(RoomGrowthText(room, today), "栽培休止中");
  room.Use = kUseCultivating;
  // Twenty-two days before today gives day 23, the same as the third case of the first test.
  room.BeginDate = today - 22;
  EXPECT_EQ(RoomGrowthText(room, today), "3週2日 / 23日目");
  EXPECT_EQ(RoomEntryText(1, room), "[No.1] 栽培室1(1-0-0)");
  EXPECT_EQ(FileEntryText(""), "ファイル：");
  EXPECT_EQ(MainWindowTitle(false), "UECS-VELK Ver.1.1.0.0");
  EXPECT_EQ(MainWindowTitle(true), "UECS-VELK Ver.1.1.0.0  【履歴専用モード】");
}

TEST(HeaderTexts, StatusBarShowsReceptionAndLeavesUnusedRoomsAlone) {
  TRoomEst rooms[kRoomSlots];
  for (int i = 0; i < kRoomSlots; ++i) SetDefaultRoomEst(i, rooms[i]);
  rooms[1].Use = kUseCultivating;
  rooms[2].Use = kUsePaused;
  TSystemSts sts;
  sts.MyIP = "192.0.2.7";
  // Entry 0 is reception and entry 6 the address, and each room entry sits at that room's index.
  // With no network, each used room shows a cross and an unused room gets no entry.
  auto down = StatusBarTexts(sts, rooms);
  EXPECT_EQ(*down[0], "受信できません");
  EXPECT_EQ(*down[1], "1号棟: ×");
  EXPECT_EQ(*down[2], "2号棟: ×");
  EXPECT_FALSE(down[3].has_value());
  EXPECT_EQ(*down[6], "My IP: 192.0.2.7");
  sts.NetActive = 1;
  sts.RecvCount = 12;
  sts.RoomRecv[1] = 1;
  // Once the network is active, the count per second shows, and a room shows a dot only when its
  // receive flag is set.
  auto up = StatusBarTexts(sts, rooms);
  EXPECT_EQ(*up[0], "受信数: 12/s.");
  EXPECT_EQ(*up[1], "1号棟: ●");
  EXPECT_EQ(*up[2], "2号棟: ");
  EXPECT_FALSE(up[5].has_value());
}

TEST(HeaderTexts, TheServicePageIsReachedOnThisPC) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  struct Case {
    TWebEst est;
    std::string expected;
  };
  // An empty or all-interfaces bind is reached through loopback and an IPv6 bind goes in brackets.
  // A switched-off page or a short key gives an empty address.
  const Case cases[] = {
      {{1, 8080, "", key}, "http://127.0.0.1:8080/?key=" + key},
      {{1, 8080, "0.0.0.0", key}, "http://127.0.0.1:8080/?key=" + key},
      {{1, 8081, "192.168.1.20", key}, "http://192.168.1.20:8081/?key=" + key},
      {{1, 8081, "fd00::5", key}, "http://[fd00::5]:8081/?key=" + key},
      {{0, 8080, "", key}, ""},      // the page is off
      {{1, 8080, "", "short"}, ""},  // no key yet: the page would turn the browser away
  };
  for (const Case& c : cases) EXPECT_EQ(ServicePageAddress(c.est), c.expected) << c.est.Bind;
}

}  // namespace
}  // namespace velk
