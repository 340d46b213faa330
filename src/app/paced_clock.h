// SPDX-License-Identifier: MIT
// A clock that runs `Factor` times as fast as the system's from the moment `Anchor` on, so that a
// test sees many 5-minute closings in a short time. Every process given the same anchor reads the
// same time, so the time goes on across a restart. Set by VELK_CLOCK_PACE="<anchor>:<factor>"
// (anchor in seconds since 1970); never in a grower's set-up.
#pragma once

#include <string>

#include "base/clock.h"

namespace velk {

struct TClockPace {
  double Anchor = 0;  // seconds since 1970 (UTC)
  double Factor = 1;
};

// "<anchor>:<factor>" with a positive factor; false for anything else.
bool ParseClockPace(const std::string& text, TClockPace& pace);

class PacedClock final : public Clock {
 public:
  explicit PacedClock(TClockPace pace) : pace_(pace) {}
  TDateTime Now() const override;
  // The local time of `seconds` since 1970 as a date value.
  static TDateTime LocalTime(double seconds);

 private:
  TClockPace pace_;
};

}  // namespace velk
