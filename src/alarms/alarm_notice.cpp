// SPDX-License-Identifier: MIT
#include "alarms/alarm_notice.h"

#include <cstdio>

#include "base/date_format.h"
#include "base/date_time.h"
#include "base/json_text.h"
#include "base/number_format.h"

namespace velk {
namespace {

// Formats an offset in minutes as a sign, hours and minutes, with a colon for ISO 8601 or without
// one for the mail Date header. For example, 540 gives "+09:00" or "+0900", and -330 gives
// "-05:30".
std::string Offset(int minutes, bool colon) {
  const char sign = minutes < 0 ? '-' : '+';
  const int m = minutes < 0 ? -minutes : minutes;
  char buf[16];
  std::snprintf(buf, sizeof buf, colon ? "%c%02d:%02d" : "%c%02d%02d", sign, m / 60, m % 60);
  return buf;
}

// The standard base64 alphabet, indexed by a 6-bit value.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes become four characters. A tail of one byte gives two characters and "==", a
// tail of two bytes three characters and "=". For example, "M" (0x4D) gives "TQ==".
std::string Base64(std::string_view in) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = static_cast<unsigned char>(in[i]) << 16 |
                       static_cast<unsigned char>(in[i + 1]) << 8 |
                       static_cast<unsigned char>(in[i + 2]);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < in.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// True only if every byte lies from space to tilde. Any control byte or UTF-8 byte sends a header
// through encoding.
bool PlainAscii(std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7e) return false;
  }
  return true;
}

// Any kind other than raised or cleared, such as the reminder, is named "reminder".
const char* StateName(uint8_t kind) {
  switch (kind) {
    case kAlarmRaised:
      return "raised";
    case kAlarmCleared:
      return "cleared";
    default:
      return "reminder";
  }
}

const char* SubjectTag(uint8_t kind) {
  switch (kind) {
    case kAlarmRaised:
      return "【警報】";
    case kAlarmCleared:
      return "【解除】";
    default:
      return "【継続中】";
  }
}

}  // namespace

std::string FormatIsoTime(double t, int utcOffsetMinutes) {
  // FormatDateTime gives the local wall-clock time, and the offset says which zone it is in.
  return FormatDateTime("yyyy-mm-ddThh:nn:ss", t) + Offset(utcOffsetMinutes, true);
}

std::string FormatMailDate(double t, int utcOffsetMinutes) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TDateParts p = DecodeDateTime(t);
  // Day 0 (30 December 1899) was a Saturday.
  const int64_t days = static_cast<int64_t>(DateOf(t));
  // Adding 6 maps day 0 to index 6 (Sat). The second modulo keeps days before day 0 in range: day
  // -7 gives -1 % 7 = -1, then +7 gives 6, Saturday.
  const int weekday = static_cast<int>(((days + 6) % 7 + 7) % 7);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d ", kDays[weekday], p.Day,
                kMonths[p.Month - 1], p.Year, p.Hour, p.Minute, p.Second);
  return buf + Offset(utcOffsetMinutes, false);
}

TAlarmNotice MakeAlarmNotice(const TAlarmChange& change, const TRoomEst& room, const TRecDat& live,
                             int utcOffsetMinutes) {
  TAlarmNotice n;
  n.State = StateName(change.Kind);
  n.Room = change.Slot;
  n.RoomName = room.Name;
  n.Item = AlarmItemName(change.Item, room);
  n.Since = FormatIsoTime(change.Since, utcOffsetMinutes);
  const std::string since = FormatDateTime("yyyy/mm/dd hh:nn", change.Since);
  std::string detail;  // "3.2℃ 下限5.0未満"
  // A clear without a valid value at the clear keeps side, unit and limit. HasValue stays false,
  // so the webhook sends null for value and limit, and the text has no detail.
  if (change.Kind == kAlarmCleared && change.Item < kItemCount && !change.HasValue) {
    n.Side = change.Side == kSideUpper ? "upper" : "lower";
    n.Unit = room.Data[change.Item].Unit;
    n.Limit = FormatFixed(change.Limit, room.Data[change.Item].Dec);
  } else if (change.Item < kItemCount) {
    const TDataEst& d = room.Data[change.Item];
    n.HasValue = true;
    n.Value = FormatFixed(change.Value, d.Dec);
    n.Unit = d.Unit;
    n.Limit = FormatFixed(change.Limit, d.Dec);
    n.Side = change.Side == kSideUpper ? "upper" : "lower";
    detail = n.Value + n.Unit + (change.Side == kSideUpper ? " 上限" : " 下限") + n.Limit +
             (change.Side == kSideUpper ? "超過" : "未満");
  } else {
    // An item at or beyond kItemCount is the lost-reception cell: it has no value and the side
    // "lost".
    n.Side = "lost";
  }
  n.Subject = SubjectTag(change.Kind) + room.Name + " " + n.Item;
  // A clear's subject leaves out the value; a raise gives, for example, "【警報】栽培室1 気温 3.2℃".
  if (change.Kind != kAlarmCleared && n.HasValue) n.Subject += " " + n.Value + n.Unit;
  switch (change.Kind) {
    case kAlarmRaised:
      n.Text = "警報: " + room.Name + " " + n.Item + (detail.empty() ? "" : " " + detail) + " (" +
               since + "から)";
      break;
    case kAlarmCleared:
      // For a clear, `since` is when the alarm began, and the value is the one at the clear when
      // known.
      n.Text = "警報解除: " + room.Name + " " + n.Item +
               (n.HasValue ? " " + n.Value + n.Unit : std::string()) + " (" + since + "からの警報)";
      break;
    default:
      n.Text = "警報継続中: " + room.Name + " " + n.Item + (detail.empty() ? "" : " " + detail) +
               " (" + since + "から)";
      break;
  }
  std::string body = n.Text + "\n\n";
  body += "棟: " + std::to_string(change.Slot) + "号棟 " + room.Name + "\n";
  body += "項目: " + n.Item + "\n";
  if (n.HasValue) {
    body += std::string(change.Kind == kAlarmCleared ? "解除時の値: " : "値: ") + n.Value + " " +
            n.Unit + "\n";
    body += std::string(change.Side == kSideUpper ? "上限: " : "下限: ") + n.Limit + " " + n.Unit +
            "\n";
  }
  body += "発生: " + since + "\n";
  body += "時刻: " + FormatDateTime("yyyy/mm/dd hh:nn:ss", change.Time) + "\n\n";
  body += "最新の値:\n";
  // Lists every item's newest average, or "--" where it is not valid. AlarmShortText cuts the body
  // from this heading on.
  for (int j = 0; j < kItemCount; ++j) {
    const TDataEst& d = room.Data[j];
    const TItemStat& s = live.Item[j];
    body += "  " + d.Name + ": " +
            (s.Valid ? FormatFixed(s.Avg, d.Dec) + " " + d.Unit : std::string("--")) + "\n";
  }
  n.Body = body;
  return n;
}

// The id is written only when set. Value and limit go in unquoted as formatted numbers, or null
// without a value. "content" holds the same sentence as "text".
std::string AlarmWebhookJson(const TAlarmNotice& n) {
  std::string out = "{";
  if (!n.Id.empty()) {
    out += "\"id\":";
    AppendJsonString(out, n.Id);
    out += ",";
  }
  out += "\"state\":";
  AppendJsonString(out, n.State);
  out += ",\"room\":" + std::to_string(n.Room) + ",\"room_name\":";
  AppendJsonString(out, n.RoomName);
  out += ",\"item\":";
  AppendJsonString(out, n.Item);
  out += ",\"value\":" + (n.HasValue ? n.Value : std::string("null"));
  out += ",\"unit\":";
  AppendJsonString(out, n.Unit);
  out += ",\"limit\":" + (n.HasValue ? n.Limit : std::string("null"));
  out += ",\"side\":";
  AppendJsonString(out, n.Side);
  out += ",\"since\":";
  AppendJsonString(out, n.Since);
  out += ",\"text\":";
  AppendJsonString(out, n.Text);
  out += ",\"content\":";
  AppendJsonString(out, n.Text);
  out += "}";
  return out;
}

std::string AlarmShortText(const TAlarmNotice& n) {
  std::string out = n.Text;
  const size_t latest = n.Body.find("最新の値:\n");
  // Every body built by MakeAlarmNotice has the heading, so the short text is the sentence plus
  // the newest values.
  if (latest != std::string::npos) out += "\n" + n.Body.substr(latest);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Base64Text(std::string_view bytes) {
  return Base64(bytes);
}

std::string EncodeMailHeader(std::string_view utf8) {
  // A header that is all printable ASCII is returned unchanged.
  if (PlainAscii(utf8)) return std::string(utf8);
  // Encoded words of at most 75 characters: 45 bytes of text give 60 of base64, cut before a
  // UTF-8 continuation byte so that no character is split between two words.
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    // Chunks of at most 45 bytes give 60 base64 characters plus the 12 of "=?UTF-8?B?" and "?=",
    // 72 in all.
    size_t end = i + 45 < utf8.size() ? i + 45 : utf8.size();
    // Steps back while the byte at `end` is a continuation byte (10xxxxxx), so that the chunk ends
    // just before a character's lead byte.
    while (end < utf8.size() && end > i && (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80) {
      --end;
    }
    // Each word after the first goes on a folded line: CR LF and a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string BuildMailMessage(const std::string& from, const std::vector<std::string>& to,
                             const std::string& subject, const std::string& body,
                             const std::string& date, const std::string& messageId,
                             const TMailAttachment* attachment) {
  std::string toLine;
  // Recipients are joined with ", " on one To line.
  for (const std::string& a : to) toLine += (toLine.empty() ? "" : ", ") + a;
  std::string m;
  m += "Date: " + date + "\r\n";
  m += "From: " + from + "\r\n";
  m += "To: " + toLine + "\r\n";
  m += "Subject: " + EncodeMailHeader(subject) + "\r\n";
  m += "Message-ID: " + messageId + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  // Writes the base64 in lines of 76 characters, each ended by CR LF.
  auto appendBase64 = [&m](std::string_view bytes) {
    const std::string b = Base64(bytes);
    for (size_t i = 0; i < b.size(); i += 76) m += b.substr(i, 76) + "\r\n";
  };
  if (!attachment) {
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    appendBase64(body);
    return m;
  }
  // Base64 never holds "=_", so the boundary cannot occur inside a part.
  const std::string boundary = "=_velk_" + Base64(messageId).substr(0, 16);
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n\r\n";
  appendBase64(body);
  m += "--" + boundary + "\r\n";
  m += "Content-Type: " + attachment->ContentType + "; name=\"" + attachment->Name + "\"\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "Content-Disposition: attachment; filename=\"" + attachment->Name + "\"\r\n\r\n";
  appendBase64(attachment->Data);
  // The closing delimiter ends in "--".
  m += "--" + boundary + "--\r\n";
  return m;
}

}  // namespace velk
