// SPDX-License-Identifier: MIT
// Simulated time: a true time that only moves forward, and the PC's local clock derived from it
// through a time zone (Asia/Tokyo, or Europe/Amsterdam with its daylight-saving changes) and the
// corrections made to the clock (steps back and forward).
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace velk::season {

enum class TZone { Tokyo, Amsterdam };

// The offset of local time from UTC, in milliseconds, at `utcMs` (milliseconds since day 0, UTC).
int64_t ZoneOffsetMs(TZone zone, int64_t utcMs);

class TSeasonClock final : public Clock {
 public:
  TSeasonClock(TZone zone, int64_t utcMs) : zone_(zone), utcMs_(utcMs) {}
  TDateTime Now() const override { return static_cast<double>(LocalMs()) / kMsPerDay; }
  int64_t LocalMs() const { return utcMs_ + ZoneOffsetMs(zone_, utcMs_) + correctionMs_; }
  int64_t UtcMs() const { return utcMs_; }
  void Advance(int64_t ms) { utcMs_ += ms; }
  // A correction of the PC's clock: the local time steps by `ms` (negative: back).
  void Step(int64_t ms) { correctionMs_ += ms; }

 private:
  TZone zone_;
  int64_t utcMs_;
  int64_t correctionMs_ = 0;
};

}  // namespace velk::season
