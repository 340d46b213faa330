// SPDX-License-Identifier: MIT
#include "web/web_gate.h"

#include <algorithm>

namespace velk {

void TFailureCounter::Prune(TDateTime now) {
  // Bounded memory whatever the number of addresses: forget those with nothing left to hold.
  if (entries_.size() < 256) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    TEntry& e = it->second;
    std::erase_if(e.Failures, [now](const auto& f) { return f.Time <= now - kFailureWindow; });
    if (e.Failures.empty() && e.LockedUntil <= now) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void TFailureCounter::Fail(const std::string& address, std::string_view key, TDateTime now) {
  Prune(now);
  TEntry& e = entries_[address];
  std::erase_if(e.Failures, [now](const auto& f) { return f.Time <= now - kFailureWindow; });
  // Kept as text (no hash a guesser could collide with), cut where no key can reach: a longer
  // text never matches, so sharing its start with another gains nothing.
  const std::string_view kept = key.substr(0, 64);
  if (std::any_of(e.Failures.begin(), e.Failures.end(),
                  [kept](const auto& f) { return f.Key == kept; })) {
    return;  // the same wrong key again is no new guess
  }
  e.Failures.push_back({now, std::string(kept)});
  if (static_cast<int>(e.Failures.size()) >= kMaxKeyFailures) {
    e.LockedUntil = now + kLockOutTime;
    e.Failures.clear();
  }
}

bool TFailureCounter::LockedOut(const std::string& address, TDateTime now) const {
  const auto it = entries_.find(address);
  return it != entries_.end() && now < it->second.LockedUntil;
}

bool TLogLimiter::Allow(const std::string& address, TDateTime now) {
  if (last_.size() >= 256) {
    std::erase_if(last_, [now](const auto& entry) { return entry.second <= now - kLogInterval; });
  }
  const auto it = last_.find(address);
  if (it != last_.end() && now < it->second + kLogInterval) return false;
  if (now >= intervalStart_ + kLogInterval) {
    intervalStart_ = now;
    linesInInterval_ = 0;
  }
  if (linesInInterval_ >= kMaxLogLinesPerInterval) {
    ++leftOut_;
    return false;
  }
  ++linesInInterval_;
  last_[address] = now;
  return true;
}

int TLogLimiter::TakeLeftOut(TDateTime now) {
  if (leftOut_ == 0 || now < intervalStart_ + kLogInterval) return 0;
  const int n = leftOut_;
  leftOut_ = 0;
  return n;
}

std::string RequestKey(const TWebRequest& request) {
  if (auto key = QueryValue(request.Query, "key")) return *key;
  return request.Bearer;
}

int TWebGate::Admit(const TWebRequest& request, const std::string& address, TDateTime now) {
  if (failures_.LockedOut(address, now)) return 429;
  if (request.Method != "GET" && request.Method != "HEAD") return 405;
  if (!KeyMatches(RequestKey(request), key_)) {
    failures_.Fail(address, RequestKey(request), now);
    return 401;
  }
  return 0;
}

}  // namespace velk
