// SPDX-License-Identifier: MIT
// The lines of a text file as a test reads them, and the fields of a comma-separated line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"

namespace velk::test {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  ForEachLine(text, [&](std::string_view l) { out.emplace_back(l); });
  return out;
}

// Fields split at every ",": a whole record line of the system's files has 33, the last empty.
inline int Fields(const std::string& line) {
  int n = 1;
  for (const char c : line) n += c == ',';
  return n;
}

}  // namespace velk::test
