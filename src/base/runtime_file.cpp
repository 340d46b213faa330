// SPDX-License-Identifier: MIT
#include "base/runtime_file.h"

#include <cstdint>
#include <cstdio>

#include "base/app_env.h"

namespace velk {
namespace {

// FNV-1a, 64 bits: stable across runs and builds, unlike std::hash.
uint64_t Fnv1a(std::string_view text) {
  // The standard 64-bit FNV offset basis and prime: each byte is XORed in before the multiply.
  uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string RuntimeFilePath(const std::string& runtimeFolder, std::string_view prefix,
                            std::string_view folder, std::string_view extension) {
  // An empty result tells callers that there is no runtime folder.
  if (runtimeFolder.empty()) return {};
  char hex[17];
  // Sixteen zero-padded hex digits plus the terminator fill the 17 bytes.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(folder)));
  // Adds the separator only when it is missing, so the prefix follows exactly one separator.
  std::string path = WithTrailingSeparator(runtimeFolder);
  path.append(prefix).append(hex).append(extension);
  return path;
}

}  // namespace velk
