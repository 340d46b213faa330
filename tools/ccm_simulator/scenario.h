// SPDX-License-Identifier: MIT
// Scripted courses of readings for demonstrations: a heater that fails in the night, and items
// pinned to a fixed value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::sim {

enum class TScenario { None, HeaterFailure };

// "heater-failure" or "none"; anything else is not a scenario.
std::optional<TScenario> ParseScenario(std::string_view name);

// Air temperature (℃) of the heater-failure night `seconds` after the start: 10 ℃ for 30 s, a
// fall to 3 ℃ by 90 s (below 5 ℃ from about 73 s on), 3 ℃ until 600 s, back to 12 ℃ by 720 s.
double HeaterFailureAirTemp(double seconds);

// "TYPE=VALUE" with a number for VALUE, as --set takes it.
std::optional<std::pair<std::string, std::string>> ParsePin(std::string_view text);

}  // namespace velk::sim
