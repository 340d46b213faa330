// SPDX-License-Identifier: MIT
// The few pieces of JSON the program writes: strings, numbers (null for "no value").
#pragma once

#include <string>
#include <string_view>

namespace velk {

// A JSON string literal, quotes included; control characters as \u00XX.
void AppendJsonString(std::string& out, std::string_view text);
// The shortest text that reads back as the same float; null for NaN or infinity.
void AppendJsonFloat(std::string& out, float value);
void AppendJsonDouble(std::string& out, double value);

}  // namespace velk
