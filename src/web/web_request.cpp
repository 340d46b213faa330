// SPDX-License-Identifier: MIT
#include "web/web_request.h"

#include <cmath>

#include "web/web_time.h"

namespace velk {

namespace {

// The end of the line starting at `from` (the position of its CR or LF), npos when not found.
size_t LineEnd(std::string_view bytes, size_t from) {
  // For "GET / HTTP/1.1\r\n" the LF is at 15 and 14 is returned. A bare LF also ends a line. The
  // lf > from test keeps an empty line's CR from being taken from the line before.
  const size_t lf = bytes.find('\n', from);
  if (lf == std::string_view::npos) return lf;
  return (lf > from && bytes[lf - 1] == '\r') ? lf - 1 : lf;
}

size_t AfterLineEnd(std::string_view bytes, size_t end) {
  // This relies on LineEnd returning a CR position only when an LF follows it, so it skips 2 bytes
  // for CRLF and 1 for LF.
  return bytes[end] == '\r' ? end + 2 : end + 1;
}

bool IsTokenChar(unsigned char c) {
  // Visible ASCII without the separators; methods and header names must consist only of these.
  if (c <= 32 || c >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t n = 0; n < a.size(); ++n) {
    if (Lower(a[n]) != Lower(b[n])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseRequestLine(std::string_view line, TWebRequest& out) {
  const size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return false;
  const size_t sp2 = line.find(' ', sp1 + 1);
  // There must be exactly three parts, split by single spaces, as in "GET /api/v1/now?room=1
  // HTTP/1.1". A double space leaves an empty part, which the checks below refuse.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (!IsToken(method) || (version != "HTTP/1.1" && version != "HTTP/1.0")) return false;
  if (target.empty() || target.front() != '/') return false;
  // Spaces, control bytes and non-ASCII are refused. Percent escapes stay encoded in Path and
  // Query.
  for (unsigned char c : target) {
    if (c <= 32 || c >= 127) return false;
  }
  const size_t q = target.find('?');
  out.Method = method;
  out.Path = target.substr(0, q);
  out.Query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeQueryText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t n = 0; n < text.size(); ++n) {
    const char c = text[n];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && n + 2 < text.size() && HexDigit(text[n + 1]) >= 0 &&
               HexDigit(text[n + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[n + 1]) * 16 + HexDigit(text[n + 2]));
      n += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Exactly `count` decimal digits at `pos`.
bool Digits(std::string_view text, size_t pos, size_t count, int& out) {
  // Signs and spaces are refused. For example, "2024" at 0 with count 4 gives 2024.
  if (pos + count > text.size()) return false;
  out = 0;
  for (size_t n = pos; n < pos + count; ++n) {
    if (text[n] < '0' || text[n] > '9') return false;
    out = out * 10 + (text[n] - '0');
  }
  return true;
}

}  // namespace

THeadResult ParseRequestHead(std::string_view bytes, TWebRequest& out) {
  // The first pass only finds the end of the head, so a partial head waits for more bytes. The
  // second pass parses a head known to be complete.
  THeadResult result;
  // A part of the head still without its end is refused once it is over the limit; until then
  // more bytes are awaited (State stays as it is).
  const auto overLimit = [&](size_t partEnd, int status) {
    // Without an end, the buffered size is compared; otherwise the end itself is compared with the
    // limit.
    if (partEnd == std::string_view::npos ? bytes.size() > kMaxRequestHead
                                          : partEnd > kMaxRequestHead) {
      result.State = THeadState::Error;
      result.Status = status;
    }
    return result;
  };
  const size_t lineEnd = LineEnd(bytes, 0);
  if (lineEnd == std::string_view::npos || lineEnd > kMaxRequestHead) {
    return overLimit(lineEnd, 414);
  }
  // Find the blank line that ends the headers.
  size_t pos = AfterLineEnd(bytes, lineEnd);
  size_t headEnd = std::string_view::npos;
  while (pos <= bytes.size()) {
    const size_t end = LineEnd(bytes, pos);
    if (end == std::string_view::npos) break;
    if (end == pos) {
      headEnd = AfterLineEnd(bytes, end);
      break;
    }
    pos = AfterLineEnd(bytes, end);
    // Stopping here leaves headEnd unset. Since pos never exceeds bytes.size(), the npos branch of
    // overLimit then yields 431.
    if (pos > kMaxRequestHead) break;
  }
  if (headEnd == std::string_view::npos || headEnd > kMaxRequestHead) {
    return overLimit(headEnd, 431);
  }
  // Every early return from here on is a 400. Only full success overwrites the result.
  result.State = THeadState::Error;
  result.Status = 400;
  // Resetting out means no field from an earlier request survives a failed parse.
  out = TWebRequest();
  if (!ParseRequestLine(bytes.substr(0, lineEnd), out)) return result;
  pos = AfterLineEnd(bytes, lineEnd);
  // This loop always ends at the blank line, because the first pass found it.
  while (true) {
    const size_t end = LineEnd(bytes, pos);
    if (end == pos) break;
    const std::string_view line = bytes.substr(pos, end - pos);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return result;
    // Only Authorization is kept; other headers are checked just for a token name. "Bearer"
    // matches in any case, and surrounding blanks are trimmed, so "Bearer  abc " gives "abc".
    if (EqualsNoCase(line.substr(0, colon), "authorization")) {
      const std::string_view value = Trim(line.substr(colon + 1));
      if (value.size() > 7 && EqualsNoCase(value.substr(0, 7), "bearer ")) {
        out.Bearer = Trim(value.substr(7));
      }
    }
    pos = AfterLineEnd(bytes, end);
  }
  result.State = THeadState::Complete;
  result.Status = 0;
  result.Length = headEnd;
  return result;
}

// The first pair whose decoded name equals name wins. A name without "=" gives an empty string,
// and an absent one gives nullopt. For example, "room=2&key=a%2Bb" with "key" gives "a+b".
std::optional<std::string> QueryValue(std::string_view query, std::string_view name) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(pos, end - pos);
    const size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    if (DecodeQueryText(key) == name) {
      return eq == std::string_view::npos ? std::string() : DecodeQueryText(pair.substr(eq + 1));
    }
    pos = end + 1;
  }
  return std::nullopt;
}

// This accepts "YYYY-MM-DD", then optionally "T" or a space with "HH:MM", an optional ":SS", and
// an optional "Z" or "±HH:MM". Checks on bounds come before each character index.
bool ParseIsoDateTime(std::string_view text, TDateTime& out, bool& dateOnly) {
  int year = 0, month = 0, day = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day)) {
    return false;
  }
  if (year < 1900 || !IsValidDate(year, month, day)) return false;
  if (text.size() == 10) {
    out = EncodeDate(year, month, day);
    dateOnly = true;
    return true;
  }
  int hour = 0, minute = 0, second = 0;
  if ((text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, hour) || text.size() < 16 ||
      text[13] != ':' || !Digits(text, 14, 2, minute)) {
    return false;
  }
  size_t pos = 16;
  if (pos < text.size() && text[pos] == ':') {
    if (!Digits(text, pos + 1, 2, second)) return false;
    pos += 3;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  TDateTime t = EncodeDateTime(year, month, day, hour, minute, second);
  if (pos < text.size()) {
    int offset = 0;
    if (text[pos] == 'Z' && pos + 1 == text.size()) {
      offset = 0;
    } else if ((text[pos] == '+' || text[pos] == '-') && pos + 6 == text.size() &&
               text[pos + 3] == ':') {
      int oh = 0, om = 0;
      if (!Digits(text, pos + 1, 2, oh) || !Digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
        return false;
      }
      offset = (oh * 60 + om) * (text[pos] == '-' ? -1 : 1);
    } else {
      return false;
    }
    // The given instant in UTC, then on this PC's clock.
    const TDateTime utc = t - offset * kMinute;
    t = utc + LocalOffsetMinutes(utc) * kMinute;
    t = utc + LocalOffsetMinutes(t) * kMinute;
  }
  out = t;
  dateOnly = false;
  return true;
}

bool KeyMatches(std::string_view given, std::string_view key) {
  // An empty stored key matches nothing, so every request gets 401.
  if (key.empty()) return false;
  unsigned diff = given.size() == key.size() ? 0u : 1u;
  // Every byte of the key is compared with no early exit, and a length difference sets diff on its
  // own. A given text longer than the key therefore never matches.
  for (size_t n = 0; n < key.size(); ++n) {
    const unsigned char g = n < given.size() ? static_cast<unsigned char>(given[n]) : 0;
    diff |= g ^ static_cast<unsigned char>(key[n]);
  }
  return diff == 0;
}

bool ParseRoomNumber(std::string_view text, int& room) {
  // Only one digit from 1 to 5 is accepted; "05", "6" and "" are refused.
  if (text.size() != 1 || text[0] < '1' || text[0] > '5') return false;
  room = text[0] - '0';
  return true;
}

}  // namespace velk
