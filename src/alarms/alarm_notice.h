// SPDX-License-Identifier: MIT
// What an alarm change says to the grower by e-mail and webhook: the sentence, the mail with its
// RFC 2047 subject, and the JSON body of the webhook.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "alarms/alarm_rules.h"

namespace velk {

struct TAlarmNotice {
  std::string Id;     // the message's id, for receivers to drop a repeat ("" = none)
  std::string State;  // "raised", "cleared" or "reminder"
  int Room = 0;       // room slot
  std::string RoomName;
  std::string Item;       // item name, or "受信途絶"
  bool HasValue = false;  // false for lost reception
  std::string Value;      // with the item's decimals
  std::string Unit;
  std::string Limit;
  std::string Side;     // "lower", "upper" or "lost"
  std::string Since;    // ISO 8601 with the UTC offset
  std::string Text;     // one sentence
  std::string Subject;  // "【警報】栽培室1 気温 3.2℃"
  std::string Body;     // the mail's text, UTF-8, lines ending in LF
};

// `live` is the room's live record (the newest values); `utcOffsetMinutes` of the local clock.
TAlarmNotice MakeAlarmNotice(const TAlarmChange& change, const TRoomEst& room, const TRecDat& live,
                             int utcOffsetMinutes);

std::string AlarmWebhookJson(const TAlarmNotice& notice);
// The short text for LINE and ntfy: the sentence and, for a value, the newest values of the room.
std::string AlarmShortText(const TAlarmNotice& notice);

// A file attached to a mail (a chart).
struct TMailAttachment {
  std::string Name;         // "report.png"
  std::string ContentType;  // "image/png"
  std::string Data;         // the bytes
};
// A header value as RFC 2047 encoded words (UTF-8, base64), plain ASCII left as it is.
std::string EncodeMailHeader(std::string_view utf8);
// The whole message with CR LF line ends, ready for SMTP: plain text, or with an attachment a
// MIME multipart/mixed message of the text and the file.
std::string BuildMailMessage(const std::string& from, const std::vector<std::string>& to,
                             const std::string& subject, const std::string& body,
                             const std::string& date, const std::string& messageId,
                             const TMailAttachment* attachment = nullptr);
std::string Base64Text(std::string_view bytes);
// "2026-12-11T02:41:00+09:00".
std::string FormatIsoTime(double t, int utcOffsetMinutes);
// "Fri, 11 Dec 2026 02:41:00 +0900" for the Date header.
std::string FormatMailDate(double t, int utcOffsetMinutes);

}  // namespace velk
