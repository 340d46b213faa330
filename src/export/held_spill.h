// SPDX-License-Identifier: MIT
// Lines a send queue could not write to its file, kept in a file outside the application folder
// (in the user's runtime folder, a file system in memory) so that a restart while the queue's
// folder is still unwritable finds them again. A reboot clears that folder: what waited is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

// The spill file of the queue in `queueFolder`; empty when there is no runtime folder. One file
// per queue folder, so the queues of two application folders or two kinds never meet.
std::string HeldSpillPath(const std::string& runtimeFolder, const std::string& queueFolder);

// The spill file's text for complete lines (each ending with "\n").
std::string FormatHeldSpill(std::string_view lines);
// The complete lines of a spill file's text (a torn last line is dropped) and their count.
// False when the text is not a spill file.
bool ParseHeldSpill(std::string_view text, std::string& lines, int64_t& count);

}  // namespace velk
