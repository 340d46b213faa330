// SPDX-License-Identifier: MIT
// The stores a report needs, read from the files without any window: the settings, and the
// records and events of the rooms in use (for printing a report from the command line).
#pragma once

#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

// As the start-up load does it for rooms 1 to 5 in use; rooms not in use stay empty. False when
// no room is in use or no record file could be read.
bool LoadReportStores(const TAppEnv& env, TStores& stores);

}  // namespace velk
