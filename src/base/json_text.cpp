// SPDX-License-Identifier: MIT
#include "base/json_text.h"

#include <charconv>
#include <cmath>

namespace velk {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

// The shortest text that reads back as the same value of its type; null when not finite.
template <typename TReal>
void AppendJsonReal(std::string& out, TReal value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}

}  // namespace

void AppendJsonFloat(std::string& out, float value) {
  AppendJsonReal(out, value);
}

void AppendJsonDouble(std::string& out, double value) {
  AppendJsonReal(out, value);
}

}  // namespace velk
