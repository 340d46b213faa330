// SPDX-License-Identifier: MIT
#include "export/held_spill.h"

#include <algorithm>
#include <cstdio>

#include "base/app_env.h"

namespace velk {
namespace {

constexpr std::string_view kHeader = "UECS-VELK held 1\n";

uint64_t Fnv1a(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string HeldSpillPath(const std::string& runtimeFolder, const std::string& queueFolder) {
  if (runtimeFolder.empty()) return {};
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(queueFolder)));
  return WithTrailingSeparator(runtimeFolder) + "uecs-velk-held-" + hex + ".lp";
}

std::string FormatHeldSpill(std::string_view lines) {
  std::string out(kHeader);
  out.append(lines);
  return out;
}

bool ParseHeldSpill(std::string_view text, std::string& lines, int64_t& count) {
  lines.clear();
  count = 0;
  if (!text.starts_with(kHeader)) return false;
  text.remove_prefix(kHeader.size());
  const size_t end = text.rfind('\n');
  if (end == std::string_view::npos) return true;
  lines.assign(text.substr(0, end + 1));
  count = std::count(lines.begin(), lines.end(), '\n');
  return true;
}

}  // namespace velk
