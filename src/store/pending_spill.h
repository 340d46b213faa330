// SPDX-License-Identifier: MIT
// The lines waiting for a full disk, kept in a file outside the application folder (in the
// user's runtime folder, a file system in memory) so that a restart of the program while the disk
// is still full finds them again. A reboot clears that folder: what waited then is lost.
#pragma once

#include <string>
#include <string_view>

#include "base/app_env.h"
#include "store/pending_writes.h"

namespace velk {

// The spill file for the application folder in `runtimeFolder` (XDG_RUNTIME_DIR); empty when
// there is no runtime folder. One file per application folder.
std::string PendingSpillPath(const std::string& runtimeFolder, const std::string& appFolder);

// The waiting lines and owed cuts as the spill file's text, paths relative to the application
// folder.
std::string FormatPendingSpill(const TAppEnv& env, const TPendingWrites& pending);
// Appends the lines of a spill file's text to `pending` (after those it holds). A malformed part
// ends the reading there; a path that leaves the application folder is dropped. False when the
// text is not a spill file or is cut short.
bool ParsePendingSpill(const TAppEnv& env, std::string_view text, TPendingWrites& pending);

// Rewrites pending.SpillPath with what waits, or removes it when nothing waits. One log line
// when it cannot be written, none for the following failures until it works again.
void SavePendingSpill(const TAppEnv& env, TPendingWrites& pending);
// Once per run, before its first write: takes over what the last run left in the spill file (one
// log line) and tries to write it into its files at once, so that the start-up load finds it
// there and no line of this run goes before it. Nothing after the first call.
void ResumePendingWrites(const TAppEnv& env, TPendingWrites& pending);

}  // namespace velk
