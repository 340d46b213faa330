// SPDX-License-Identifier: MIT
#include "alarms/alarm_notice.h"

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "settings/settings_files.h"

namespace velk {
namespace {

// Builds one lower-limit raise for room slot 1, item 1 (limits 5 to 30). Its Since of 02:41 is the
// time every expected text shows, while Time (02:42) appears in none of them.
struct NoticeRig {
  NoticeRig() {
    SetDefaultRoomEst(1, room);
    room.Data[1].LowerLimit = 5;
    room.Data[1].UpperLimit = 30;
    change.Slot = 1;
    change.Item = 1;
    change.Kind = kAlarmRaised;
    change.Side = kSideLower;
    change.Event = 1;
    // 3.24 is shown as "3.2" in the subject, text and JSON, so the value is rounded to the item's
    // decimals, not printed raw.
    change.Value = 3.24;
    change.Limit = 5;
    change.Since = EncodeDateTime(2026, 12, 11, 2, 41, 0);
    change.Time = EncodeDateTime(2026, 12, 11, 2, 42, 0);
    // Item 2 is filled so the mail body's list of newest values has a second entry; 85.04 is
    // printed as "85.0 ％".
    live.Item[1] = {1, 3.2f, 3.2f, 3.2f};
    live.Item[2] = {1, 85.04f, 85.04f, 85.04f};
  }
  TRoomEst room;
  TAlarmChange change{};
  TRecDat live{};
};

TEST(AlarmNotice, WebhookJsonCarriesEveryField) {
  NoticeRig r;
  // The offset is in minutes: 9 * 60 = 540 gives "+09:00" in the ISO since.
  const TAlarmNotice n = MakeAlarmNotice(r.change, r.room, r.live, 9 * 60);
  EXPECT_EQ(AlarmWebhookJson(n),
            "{\"state\":\"raised\",\"room\":1,\"room_name\":\"栽培室1\",\"item\":\"気温\","
            "\"value\":3.2,\"unit\":\"℃\",\"limit\":5.0,\"side\":\"lower\","
            "\"since\":\"2026-12-11T02:41:00+09:00\","
            "\"text\":\"警報: 栽培室1 気温 3.2℃ 下限5.0未満 (2026/12/11 02:41から)\","
            "\"content\":\"警報: 栽培室1 気温 3.2℃ 下限5.0未満 (2026/12/11 02:41から)\"}");
  EXPECT_EQ(n.Subject, "【警報】栽培室1 気温 3.2℃");
}

TEST(AlarmNotice, ClearReminderAndLostReception) {
  NoticeRig r;
  r.change.Kind = kAlarmCleared;
  // A clear's subject names the room and item only, with no value.
  EXPECT_EQ(MakeAlarmNotice(r.change, r.room, r.live, 540).Subject, "【解除】栽培室1 気温");
  r.change.Kind = kAlarmReminder;
  r.change.Side = kSideUpper;
  r.change.Value = 31;
  r.change.Limit = 30;
  const TAlarmNotice rem = MakeAlarmNotice(r.change, r.room, r.live, 540);
  EXPECT_EQ(rem.State, "reminder");
  EXPECT_EQ(rem.Side, "upper");
  EXPECT_NE(rem.Text.find("上限30.0超過"), std::string::npos);
  r.change.Kind = kAlarmRaised;
  r.change.Item = kLostAlarm;
  r.change.Side = kSideLost;
  // -150 minutes is printed as "-02:30", so negative offsets keep their sign and minutes. Lost
  // reception has no value or limit, so both become JSON null and the unit an empty string.
  const std::string json = AlarmWebhookJson(MakeAlarmNotice(r.change, r.room, r.live, -150));
  EXPECT_NE(json.find("\"item\":\"受信途絶\",\"value\":null,\"unit\":\"\",\"limit\":null,"
                      "\"side\":\"lost\",\"since\":\"2026-12-11T02:41:00-02:30\""),
            std::string::npos);
}

// The clear says the value at the clear, not the last one out of the limits.
TEST(AlarmNotice, ClearCarriesTheValueAtTheClear) {
  NoticeRig r;
  r.change.Kind = kAlarmCleared;
  r.change.HasValue = 1;
  r.change.Value = 10;
  // The live value agrees with the change here; the asserts check that the older 3.2 from the rig
  // appears nowhere in the body.
  r.live.Item[1] = {1, 10.0f, 10.0f, 10.0f};
  const TAlarmNotice n = MakeAlarmNotice(r.change, r.room, r.live, 540);
  EXPECT_EQ(n.Value, "10.0");
  EXPECT_EQ(n.Text, "警報解除: 栽培室1 気温 10.0℃ (2026/12/11 02:41からの警報)");
  EXPECT_NE(n.Body.find("解除時の値: 10.0 ℃\n"), std::string::npos) << n.Body;
  EXPECT_EQ(n.Body.find("値: 3.2"), std::string::npos);
  EXPECT_NE(AlarmWebhookJson(n).find("\"value\":10.0,"), std::string::npos);
}

// The id a receiver drops repeats by, first in the JSON; a mail with a chart as MIME multipart.
TEST(AlarmNotice, IdInTheJsonAndTheAttachment) {
  NoticeRig r;
  TAlarmNotice n = MakeAlarmNotice(r.change, r.room, r.live, 540);
  // Id is set after MakeAlarmNotice, and AlarmWebhookJson puts it as the very first key; rfind
  // with position 0 checks only for a prefix.
  n.Id = "000001765432100000-000001";
  EXPECT_EQ(AlarmWebhookJson(n).rfind("{\"id\":\"000001765432100000-000001\",\"state\":", 0), 0u);
  // The data is built with an explicit length of 6 because it holds a NUL byte, which a plain
  // literal would cut off.
  const TMailAttachment png{"report.png", "image/png", std::string("\x89PNG\0\x01", 6)};
  const std::string m =
      BuildMailMessage("velk@example.org", {"grower@example.org"}, "日報", "本文",
                       "Fri, 11 Dec 2026 06:00:00 +0900", "<abc@uecs-velk>", &png);
  const size_t type = m.find("Content-Type: multipart/mixed; boundary=\"");
  ASSERT_NE(type, std::string::npos);
  // 41 is the length of "Content-Type: multipart/mixed; boundary=\"", so b0 is the first character
  // of the boundary, which is read up to the closing quote.
  const size_t b0 = type + 41;
  const std::string boundary = m.substr(b0, m.find('"', b0) - b0);
  EXPECT_NE(m.find("--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"),
            std::string::npos);
  EXPECT_NE(m.find("Content-Disposition: attachment; filename=\"report.png\"\r\n\r\n" +
                   Base64Text(png.Data) + "\r\n--" + boundary + "--\r\n"),
            std::string::npos);
}

TEST(AlarmNotice, MailBodyListsTheNewestValues) {
  NoticeRig r;
  const TAlarmNotice n = MakeAlarmNotice(r.change, r.room, r.live, 540);
  EXPECT_NE(n.Body.find("値: 3.2 ℃\n下限: 5.0 ℃\n"), std::string::npos);
  EXPECT_NE(n.Body.find("発生: 2026/12/11 02:41\n"), std::string::npos);
  EXPECT_NE(n.Body.find("  湿度: 85.0 ％\n"), std::string::npos);
  // No live value was set for this item, so the body shows "--" in its place.
  EXPECT_NE(n.Body.find("  日射量: --\n"), std::string::npos);
}

TEST(AlarmNotice, JsonEscapesQuotesAndControls) {
  NoticeRig r;
  r.room.Name = "A\"B\\C\tD";
  const std::string json = AlarmWebhookJson(MakeAlarmNotice(r.change, r.room, r.live, 0));
  EXPECT_NE(json.find("\"room_name\":\"A\\\"B\\\\C\\u0009D\""), std::string::npos);
}

TEST(AlarmNotice, SubjectIsEncodedWordsWithWholeCharacters) {
  // Plain ASCII is left as it is, not turned into an encoded word.
  EXPECT_EQ(EncodeMailHeader("Test 1"), "Test 1");
  // "【警報】栽培室1 気温 3.2℃" is 33 bytes: one word.
  EXPECT_EQ(EncodeMailHeader("【警報】栽培室1 気温 3.2℃"),
            "=?UTF-8?B?44CQ6K2m5aCx44CR5qC95Z+55a6kMSDmsJfmuKkgMy4y4oSD?=");
  // A long subject is split between characters into words of at most 75 characters.
  std::string jp;
  // Each "温" is 3 UTF-8 bytes, so 30 of them make 90 bytes. These split into 45 + 45 bytes so that
  // no character is cut in two.
  for (int i = 0; i < 30; ++i) jp += "温";
  const std::string enc = EncodeMailHeader(jp);
  size_t start = 0;
  int words = 0;
  while (start < enc.size()) {
    size_t end = enc.find("\r\n ", start);
    if (end == std::string::npos) end = enc.size();
    EXPECT_LE(end - start, 75u);
    ++words;
    // Skips the "\r\n " fold that separates encoded words.
    start = end + 3;
  }
  EXPECT_EQ(words, 2);  // 90 bytes: 45 + 45, each of 15 whole characters
}

TEST(AlarmNotice, MailDateAndMessage) {
  // The time is formatted as given, followed by the offset: 540 minutes gives 02:41:05 "+0900".
  EXPECT_EQ(FormatMailDate(EncodeDateTime(2026, 12, 11, 2, 41, 5), 540),
            "Fri, 11 Dec 2026 02:41:05 +0900");
  const std::string m = BuildMailMessage("a@example.jp", {"b@example.jp", "c@example.jp"}, "件名",
                                         "本文", "DATE", "<1@x>");
  EXPECT_NE(m.find("To: b@example.jp, c@example.jp\r\n"), std::string::npos);
  EXPECT_NE(m.find("Subject: =?UTF-8?B?5Lu25ZCN?=\r\n"), std::string::npos);
  EXPECT_NE(m.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  // The body follows the blank line that ends the headers, base64 encoded like the subject rather
  // than sent as raw UTF-8.
  EXPECT_NE(m.find("\r\n\r\n5pys5paH\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velk
