// SPDX-License-Identifier: MIT
// What every file-handling or time-reading core operation needs: the application folder, the
// clock, and whether this process is a history-only instance. The application owns one; tests
// build their own over a temporary folder and a fake clock.
#pragma once

#include <string>

#include "base/clock.h"
#include "base/file_layer.h"

namespace velk {

struct TAppEnv {
  // The application folder, always ending in the path separator.
  std::string AppFolder;
  const velk::Clock* ClockSource = nullptr;
  // Set once at process start when another instance holds the single-instance lock.
  bool HistoryOnly = false;
  // The file writes of the recorder; null means the real file system.
  const FileLayer* Files = nullptr;

  TDateTime Now() const { return ClockSource->Now(); }
  TDateTime Today() const { return ClockSource->Today(); }
  bool AppendFile(const std::string& path, std::string_view data) const {
    return Files != nullptr ? Files->Append(path, data) : RealFileLayer().Append(path, data);
  }
  bool ReplaceFile(const std::string& path, std::string_view data) const {
    return Files != nullptr ? Files->WriteWhole(path, data)
                            : RealFileLayer().WriteWhole(path, data);
  }
  bool TruncateFile(const std::string& path, uint64_t size) const {
    return Files != nullptr ? Files->Truncate(path, size) : RealFileLayer().Truncate(path, size);
  }
  bool FreeBytes(const std::string& folder, uint64_t& bytes) const {
    return Files != nullptr ? Files->FreeBytes(folder, bytes)
                            : RealFileLayer().FreeBytes(folder, bytes);
  }
};

// The path separator of this platform, used wherever the folder layout says "\".
inline constexpr char kPathSep = '/';

// Adds the trailing separator when it is missing.
std::string WithTrailingSeparator(std::string folder);

}  // namespace velk
