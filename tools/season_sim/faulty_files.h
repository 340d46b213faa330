// SPDX-License-Identifier: MIT
// The disk of the season simulation: the real file system, which the simulation can declare full
// (writes fail with nothing written) or failing part way (a random prefix of an append reaches
// the file, then the write fails).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "base/file_layer.h"

namespace velk::season {

enum class TDiskMode { Ok, Full, Partial };

class TFaultyFiles final : public FileLayer {
 public:
  explicit TFaultyFiles(uint64_t seed) : rng_(seed) {}
  void SetMode(TDiskMode mode) { mode_ = mode; }
  TDiskMode Mode() const { return mode_; }
  bool Append(const std::string& path, std::string_view data) const override;
  bool WriteWhole(const std::string& path, std::string_view data) const override;
  // Cutting a file back frees space: it works whatever the mode.
  bool Truncate(const std::string& path, uint64_t size) const override;
  // None while full, a few kilobytes while failing, plenty otherwise.
  bool FreeBytes(const std::string& folder, uint64_t& bytes) const override;
  // Writes that failed while the disk was full or failing.
  int64_t Failures() const { return failures_; }

 private:
  TDiskMode mode_ = TDiskMode::Ok;
  mutable std::mt19937_64 rng_;
  mutable int64_t failures_ = 0;
};

}  // namespace velk::season
