// SPDX-License-Identifier: MIT
#include "store/recorder_stop.h"

#include "store/pending_spill.h"
#include "store/system_log.h"

namespace velk {

bool StopRecorder(const TAppEnv& env, TPendingWrites& pending) {
  const bool flushed = FlushPendingWrites(env, pending);
  // The spill file is rewritten whenever the waiting lines change; once more, so that a spill
  // that failed before gets another chance now that nothing will follow.
  if (!flushed) SavePendingSpill(env, pending);
  WriteSystemLog(env, "System Shutdown.");
  return flushed;
}

}  // namespace velk
