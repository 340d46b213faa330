// SPDX-License-Identifier: MIT
// Every line of the system log also on standard error, for a process whose standard error a
// service manager keeps (the service's journal). Off unless switched on; process-wide.
#pragma once

namespace velk {

void EchoSystemLogToStandardError(bool on);

}  // namespace velk
