// SPDX-License-Identifier: MIT
// What a request must pass before it is answered: the method (GET and HEAD only), the key, and
// the per-address counter of failed keys (10 within a minute lock the address out for a
// minute; a wrong key repeated, as by a page still open with a replaced key, counts once). Also
// the limiter of the log lines about refused requests.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date_time.h"
#include "web/web_request.h"

namespace velk {

constexpr int kMaxKeyFailures = 10;  // within kFailureWindow
constexpr double kFailureWindow = 60 * kSecond;
constexpr double kLockOutTime = 60 * kSecond;
constexpr double kLogInterval = 60 * kSecond;
constexpr int kMaxLogLinesPerInterval = 10;  // whatever the number of addresses

class TFailureCounter {
 public:
  // Counts one failure of the address with the given key, unless the same key already failed
  // within the minute; the tenth within a minute locks it out for a minute.
  void Fail(const std::string& address, std::string_view key, TDateTime now);
  bool LockedOut(const std::string& address, TDateTime now) const;
  size_t Addresses() const { return entries_.size(); }

 private:
  struct TEntry {
    struct TFailure {
      TDateTime Time;
      std::string Key;  // at most 64 characters
    };
    std::vector<TFailure> Failures;  // within the last minute, oldest first
    TDateTime LockedUntil = 0;
  };
  void Prune(TDateTime now);
  std::unordered_map<std::string, TEntry> entries_;
};

// At most one line a minute per address, and at most kMaxLogLinesPerInterval a minute in all;
// the lines the second limit leaves out are counted for one line that says how many.
class TLogLimiter {
 public:
  bool Allow(const std::string& address, TDateTime now);
  // The number of lines left out in a minute that is over (0 while it lasts or when none);
  // counting starts again.
  int TakeLeftOut(TDateTime now);
  int LeftOut() const { return leftOut_; }

 private:
  std::unordered_map<std::string, TDateTime> last_;
  TDateTime intervalStart_ = 0;
  int linesInInterval_ = 0;
  int leftOut_ = 0;
};

class TWebGate {
 public:
  void SetKey(std::string key) { key_ = std::move(key); }
  // 0 when the request may be answered, else the status to refuse it with: 429 while the address
  // is locked out, 405 for a method other than GET and HEAD, 401 without the right key (counted).
  int Admit(const TWebRequest& request, const std::string& address, TDateTime now);

 private:
  std::string key_;
  TFailureCounter failures_;
};

// The key of a request: "key=" of the query, else the bearer token.
std::string RequestKey(const TWebRequest& request);

}  // namespace velk
