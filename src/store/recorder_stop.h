// SPDX-License-Identifier: MIT
// The end of a monitoring run, however it is asked for (the exit button, a signal from the
// system, the end of a simulated run): what waits for the files gets a last try, and the log marks
// the end of the run.
#pragma once

#include "base/app_env.h"
#include "store/pending_writes.h"

namespace velk {

// Writes the lines that wait into their files; those that still cannot be written stay in the
// spill file for the next start. Then logs "System Shutdown.". True when nothing waits any more.
bool StopRecorder(const TAppEnv& env, TPendingWrites& pending);

}  // namespace velk
