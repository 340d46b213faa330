// SPDX-License-Identifier: MIT
// What a request must pass before it is answered: the method (GET and HEAD only), the key, and
// the per-address counter of failed keys (10 within a minute lock the address out for a
// minute). Also the limiter of the log lines about refused requests.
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

class TFailureCounter {
 public:
  // Counts one failure of the address; the tenth within a minute locks it out for a minute.
  void Fail(const std::string& address, TDateTime now);
  bool LockedOut(const std::string& address, TDateTime now) const;
  size_t Addresses() const { return entries_.size(); }

 private:
  struct TEntry {
    std::vector<TDateTime> Failures;  // within the last minute, oldest first
    TDateTime LockedUntil = 0;
  };
  void Prune(TDateTime now);
  std::unordered_map<std::string, TEntry> entries_;
};

// At most one line a minute per address.
class TLogLimiter {
 public:
  bool Allow(const std::string& address, TDateTime now);

 private:
  std::unordered_map<std::string, TDateTime> last_;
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
