// SPDX-License-Identifier: MIT
#include "base/file_layer.h"

#include "base/file_io.h"

namespace velk {

bool RealFileLayer::Append(const std::string& path, std::string_view data) const {
  return AppendToFile(path, data);
}

bool RealFileLayer::WriteWhole(const std::string& path, std::string_view data) const {
  return WriteWholeFile(path, data);
}

}  // namespace velk
