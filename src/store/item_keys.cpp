// SPDX-License-Identifier: MIT
#include "store/item_keys.h"

#include <array>

#include "store/room_data.h"

namespace velk {

namespace {

// Position i is the key of item index i. The keys are written into exports and messages, so
// changing or reordering them splits a series.
constexpr std::array<std::string_view, kItemCount> kItemKeys = {
    "solar_radiation", "air_temperature",   "humidity",         "co2",           "humidity_deficit",
    "dew_point",       "absolute_humidity", "soil_temperature", "soil_moisture", "wind_speed",
};

}  // namespace

std::string_view ItemKey(int item) {
  // Out-of-range indices give an empty view, which matches no key.
  if (item < 0 || item >= kItemCount) return {};
  return kItemKeys[static_cast<std::size_t>(item)];
}

// A linear, case-sensitive search over the ten keys.
int ItemOfKey(std::string_view key) {
  for (int i = 0; i < kItemCount; ++i) {
    if (kItemKeys[static_cast<std::size_t>(i)] == key) return i;
  }
  return -1;
}

}  // namespace velk
