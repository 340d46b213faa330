// SPDX-License-Identifier: MIT
#include "base/file_layer.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include "base/file_io.h"

namespace velk {

bool RealFileLayer::Append(const std::string& path, std::string_view data) const {
  return AppendToFile(path, data);
}

bool RealFileLayer::WriteWhole(const std::string& path, std::string_view data) const {
  return WriteWholeFile(path, data);
}

bool RealFileLayer::Truncate(const std::string& path, uint64_t size) const {
  // FileExists also requires a regular file, so a folder or any other non-regular path is refused.
  return FileExists(path) && ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

bool RealFileLayer::FreeBytes(const std::string& folder, uint64_t& bytes) const {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return false;
  // f_bavail counts blocks free to unprivileged users, in units of f_frsize, so their product is
  // bytes.
  bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return true;
}

}  // namespace velk
