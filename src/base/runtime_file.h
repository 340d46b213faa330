// SPDX-License-Identifier: MIT
// Files kept in the user's runtime folder on behalf of one folder of the program (the spill files
// of a full disk or an unwritable queue): named after a hash of that folder, so that two
// application folders on one PC never share one.
#pragma once

#include <string>
#include <string_view>

namespace velk {

// "<runtimeFolder>/<prefix><16 hex digits of the folder's hash><extension>", or "" when there is
// no runtime folder.
std::string RuntimeFilePath(const std::string& runtimeFolder, std::string_view prefix,
                            std::string_view folder, std::string_view extension);

}  // namespace velk
