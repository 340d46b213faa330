// SPDX-License-Identifier: MIT
// A file layer over the real files of a test's folder whose disk fills up: with `Room` set, the
// appends write only as many bytes as are left (a write cut short) and then fail, as a full disk
// does; rewrites that do not fit fail whole. `Room` < 0 is an endless disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_layer.h"

namespace velk::test {

class FaultyFiles final : public FileLayer {
 public:
  mutable int64_t Room = -1;
  // Truncations refused (a file that cannot be cut either).
  bool RefuseTruncate = false;
  mutable int Appends = 0;
  mutable int FailedAppends = 0;

  bool Append(const std::string& path, std::string_view data) const override {
    ++Appends;
    if (Room < 0) return real_.Append(path, data);
    const size_t fits = std::min(data.size(), static_cast<size_t>(Room));
    if (fits > 0 && !real_.Append(path, data.substr(0, fits))) return false;
    Room -= static_cast<int64_t>(fits);
    if (fits == data.size()) return true;
    ++FailedAppends;
    return false;
  }
  bool WriteWhole(const std::string& path, std::string_view data) const override {
    if (Room >= 0 && static_cast<int64_t>(data.size()) > Room) return false;
    return real_.WriteWhole(path, data);
  }
  bool Truncate(const std::string& path, uint64_t size) const override {
    return !RefuseTruncate && real_.Truncate(path, size);
  }
  bool FreeBytes(const std::string& folder, uint64_t& bytes) const override {
    if (Room < 0) return real_.FreeBytes(folder, bytes);
    bytes = static_cast<uint64_t>(Room);
    return true;
  }

 private:
  RealFileLayer real_;
};

// A folder that takes no file while `Locked` is set (read-only or full), and every file again
// once it is cleared.
class LockedFiles final : public FileLayer {
 public:
  bool Locked = true;
  bool Append(const std::string& path, std::string_view data) const override {
    return !Locked && real_.Append(path, data);
  }
  bool WriteWhole(const std::string& path, std::string_view data) const override {
    return !Locked && real_.WriteWhole(path, data);
  }
  bool Truncate(const std::string& path, uint64_t size) const override {
    return !Locked && real_.Truncate(path, size);
  }
  bool FreeBytes(const std::string& folder, uint64_t& bytes) const override {
    return real_.FreeBytes(folder, bytes);
  }

 private:
  RealFileLayer real_;
};

}  // namespace velk::test
