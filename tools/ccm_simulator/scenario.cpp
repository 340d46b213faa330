// SPDX-License-Identifier: MIT
#include "scenario.h"

#include <cmath>
#include <cstdlib>

namespace velk::sim {

// Only these two exact names are accepted, with case mattering.
std::optional<TScenario> ParseScenario(std::string_view name) {
  if (name == "heater-failure") return TScenario::HeaterFailure;
  if (name == "none") return TScenario::None;
  return std::nullopt;
}

// Piecewise in seconds from the start. At s = 60, lerp(10, 3, 0.5) gives 6.5 ℃.
double HeaterFailureAirTemp(double s) {
  const auto lerp = [](double a, double b, double f) { return a + (b - a) * f; };
  if (s < 30) return 10.0;
  if (s < 90) return lerp(10.0, 3.0, (s - 30) / 60);
  if (s < 600) return 3.0;
  if (s < 720) return lerp(3.0, 12.0, (s - 600) / 120);
  return 12.0;
}

std::optional<std::pair<std::string, std::string>> ParsePin(std::string_view text) {
  const size_t eq = text.find('=');
  // Refuses text with no '=', an empty type ("=5") and an empty value ("T=").
  if (eq == std::string_view::npos || eq == 0 || eq + 1 >= text.size()) return std::nullopt;
  const std::string value(text.substr(eq + 1));
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // The value must be a whole finite number. It is kept as typed, so "T=3.50" pins the text
  // "3.50".
  if (end == value.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return std::make_pair(std::string(text.substr(0, eq)), value);
}

}  // namespace velk::sim
