// SPDX-License-Identifier: MIT
// Where the recorder's file writes go: the real file system, or a simulated one that fails on
// purpose (a full disk, a write cut short). The application uses the real one; tests and the
// season simulation set their own in the environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

class FileLayer {
 public:
  virtual ~FileLayer() = default;
  // Appends to the file, creating it when missing. False on failure, after which a part of the
  // data may nevertheless have reached the file (a write cut short by a full disk).
  virtual bool Append(const std::string& path, std::string_view data) const = 0;
  // Replaces the file's contents; a failure leaves the old contents.
  virtual bool WriteWhole(const std::string& path, std::string_view data) const = 0;
  // Cuts an existing file back to its first `size` bytes (what a failed append left of a line is
  // taken off again). False when the file is missing or cannot be cut.
  virtual bool Truncate(const std::string& path, uint64_t size) const = 0;
  // The bytes an ordinary user may still write on the file system that holds `folder`; false
  // when that cannot be told.
  virtual bool FreeBytes(const std::string& folder, uint64_t& bytes) const = 0;
};

// The real file system (AppendToFile, WriteWholeFile, truncate and statvfs).
class RealFileLayer final : public FileLayer {
 public:
  bool Append(const std::string& path, std::string_view data) const override;
  bool WriteWhole(const std::string& path, std::string_view data) const override;
  bool Truncate(const std::string& path, uint64_t size) const override;
  bool FreeBytes(const std::string& folder, uint64_t& bytes) const override;
};

}  // namespace velk
