// SPDX-License-Identifier: MIT
// Local clock times in ISO 8601 with the offset of this PC's time zone at that time.
#pragma once

#include <string>

#include "base/date_time.h"

namespace velk {

// Minutes east of UTC of the local time zone at the local time `t`.
int LocalOffsetMinutes(TDateTime t);
// "2020-11-13T09:05:00+09:00" (seconds rounded from milliseconds).
std::string IsoDateTime(TDateTime t);
// The same with a known offset (no time-zone look-up): for loops over many records.
std::string IsoDateTime(TDateTime t, int offsetMinutes);

}  // namespace velk
