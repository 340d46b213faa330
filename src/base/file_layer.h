// SPDX-License-Identifier: MIT
// Where the recorder's file writes go: the real file system, or a simulated one that fails on
// purpose (a full disk, a write cut short). The application uses the real one; tests and the
// season simulation set their own in the environment.
#pragma once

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
};

// The real file system (AppendToFile and WriteWholeFile).
class RealFileLayer final : public FileLayer {
 public:
  bool Append(const std::string& path, std::string_view data) const override;
  bool WriteWhole(const std::string& path, std::string_view data) const override;
};

}  // namespace velk
