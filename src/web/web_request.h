// SPDX-License-Identifier: MIT
// The head of an HTTP/1.x request as the web page's server reads it: the request line and the
// headers, at most 8 KB, and the few things the server takes from them (method, path, query and
// the key). Also the query values, the dates of the API and the key comparison.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace velk {

// Request line and headers together; a longer request line gives 414, longer headers 431.
constexpr size_t kMaxRequestHead = 8192;

struct TWebRequest {
  std::string Method;  // as sent, case-sensitive ("GET", "HEAD", …)
  std::string Path;    // the target up to "?", not decoded
  std::string Query;   // after "?", not decoded
  std::string Bearer;  // the token of "Authorization: Bearer …", empty without one
};

enum class THeadState { Incomplete, Complete, Error };

struct THeadResult {
  THeadState State = THeadState::Incomplete;
  int Status = 0;     // with Error: 400, 414 or 431
  size_t Length = 0;  // with Complete: bytes of the head, blank line included
};

// Reads the head from the bytes received so far. Incomplete while the head has not ended and is
// still within the limit. Lines may end in CR LF or LF.
THeadResult ParseRequestHead(std::string_view bytes, TWebRequest& out);

// The decoded value of the first `name=` in a query ("+" is a space, "%XX" a byte); nullopt
// when the name is absent. A malformed "%" sequence stays as it is.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);

// "YYYY-MM-DD" (midnight, `dateOnly` true) or "YYYY-MM-DDThh:mm[:ss]" with an optional "Z" or
// "±hh:mm"; a time with an offset is turned into the local clock time of that instant.
bool ParseIsoDateTime(std::string_view text, TDateTime& out, bool& dateOnly);

// True when `given` equals `key`; the time taken depends only on the key's length. An empty key
// matches nothing.
bool KeyMatches(std::string_view given, std::string_view key);

// A room number of the API: "1" to "5".
bool ParseRoomNumber(std::string_view text, int& room);

}  // namespace velk
