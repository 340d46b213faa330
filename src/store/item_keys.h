// SPDX-License-Identifier: MIT
// Fixed ASCII keys of the ten items, the same whatever name the grower gives an item: what the
// exports and the published messages carry so that a renamed item stays the same series.
#pragma once

#include <string_view>

namespace velk {

// "solar_radiation", "air_temperature", … for item indices 0 to 9; "" outside.
std::string_view ItemKey(int item);
// The item index of a key, or -1.
int ItemOfKey(std::string_view key);

}  // namespace velk
