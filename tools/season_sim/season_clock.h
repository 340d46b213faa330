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
  int64_t LocalMs() const { return utcMs_ + Offset() + correctionMs_; }
  int64_t UtcMs() const { return utcMs_; }
  void Advance(int64_t ms) { utcMs_ += ms; }
  // A correction of the PC's clock: the local time steps by `ms` (negative: back).
  void Step(int64_t ms) { correctionMs_ += ms; }

 private:
  // The zone's offset, worked out again only when the time leaves the span it holds for (a day).
  int64_t Offset() const {
    if (utcMs_ < spanFrom_ || utcMs_ >= spanTo_) {
      spanFrom_ = utcMs_ - utcMs_ % kMsPerDay;
      spanTo_ = spanFrom_ + kMsPerDay;
      const int64_t atStart = ZoneOffsetMs(zone_, spanFrom_);
      if (ZoneOffsetMs(zone_, spanTo_ - 1) != atStart) {  // the day of a change: an hour at a time
        spanFrom_ = utcMs_ - utcMs_ % 3'600'000;
        spanTo_ = spanFrom_ + 3'600'000;
      }
      offset_ = ZoneOffsetMs(zone_, spanFrom_);
    }
    return offset_;
  }
  mutable int64_t spanFrom_ = 0;
  mutable int64_t spanTo_ = 0;
  mutable int64_t offset_ = 0;
  TZone zone_;
  int64_t utcMs_;
  int64_t correctionMs_ = 0;
};

}  // namespace velk::season
