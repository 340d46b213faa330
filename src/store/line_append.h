// SPDX-License-Identifier: MIT
// Appends whole lines to the system's own text files so that a file never keeps a part of a line
// written here: a write the disk cut short is cut back off again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_env.h"

namespace velk {

// The line ends of a file in its encoding, and the size of the byte-order mark it starts with.
struct TLineEnds {
  std::string Cr = "\r";
  std::string Lf = "\n";
  size_t MarkSize = 0;
};

// No cut is owed.
inline constexpr uint64_t kNoCut = UINT64_MAX;

// Appends `lines` (whole lines with their line ends) through env's file layer. A last line without
// its line end (torn by a power cut) is closed first: a bare CR gets its LF, anything else CR LF.
// When the append fails, the file is cut back to the size it had; if that cut fails too, `cutTo`
// (when given) gets that size, and a later call with it cuts the file back to it before anything
// else (and writes nothing while it cannot). False when the lines are not in the file.
bool AppendWholeLines(const TAppEnv& env, const std::string& path, std::string_view lines,
                      const TLineEnds& ends, uint64_t* cutTo = nullptr);

}  // namespace velk
