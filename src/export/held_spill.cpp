// SPDX-License-Identifier: MIT
#include "export/held_spill.h"

#include <algorithm>

#include "base/app_env.h"
#include "base/runtime_file.h"

namespace velk {
namespace {

// Marks a held file. ParseHeldSpill refuses text that does not begin with it.
constexpr std::string_view kHeader = "UECS-VELK held 1\n";

}  // namespace

std::string HeldSpillPath(const std::string& runtimeFolder, const std::string& queueFolder) {
  return RuntimeFilePath(runtimeFolder, "uecs-velk-held-", queueFolder, ".lp");
}

std::string FormatHeldSpill(std::string_view lines) {
  std::string out(kHeader);
  out.append(lines);
  return out;
}

bool ParseHeldSpill(std::string_view text, std::string& lines, int64_t& count) {
  lines.clear();
  count = 0;
  // Only whole lines are kept. For example, "a\nb\nc" after the header gives "a\nb\n" with count
  // 2, and the header alone gives empty lines and 0.
  if (!text.starts_with(kHeader)) return false;
  text.remove_prefix(kHeader.size());
  const size_t end = text.rfind('\n');
  if (end == std::string_view::npos) return true;
  lines.assign(text.substr(0, end + 1));
  count = std::count(lines.begin(), lines.end(), '\n');
  return true;
}

}  // namespace velk
