// SPDX-License-Identifier: MIT
#include "faulty_files.h"

namespace velk::season {

bool TFaultyFiles::Append(const std::string& path, std::string_view data) const {
  if (mode_ == TDiskMode::Ok) return RealFileLayer().Append(path, data);
  ++failures_;
  if (mode_ == TDiskMode::Partial && data.size() > 1) {
    // A write cut short: some bytes, never all, reach the file.
    const size_t n = std::uniform_int_distribution<size_t>(1, data.size() - 1)(rng_);
    RealFileLayer().Append(path, data.substr(0, n));
  }
  return false;
}

bool TFaultyFiles::WriteWhole(const std::string& path, std::string_view data) const {
  if (mode_ == TDiskMode::Ok) return RealFileLayer().WriteWhole(path, data);
  ++failures_;
  return false;  // the old contents stay, as with a temporary file and rename
}

bool TFaultyFiles::Truncate(const std::string& path, uint64_t size) const {
  return RealFileLayer().Truncate(path, size);
}

bool TFaultyFiles::FreeBytes(const std::string&, uint64_t& bytes) const {
  bytes = mode_ == TDiskMode::Ok ? (uint64_t{10} << 30) : mode_ == TDiskMode::Partial ? 4096 : 0;
  return true;
}

}  // namespace velk::season
