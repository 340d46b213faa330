// SPDX-License-Identifier: MIT
// Telling the service manager how the service stands: state lines such as "READY=1" or
// "WATCHDOG=1" sent as one datagram to the Unix socket NOTIFY_SOCKET names, and how often the
// watchdog wants to hear from the service (WATCHDOG_USEC).
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Sends `state` to the socket at `socketPath` ("@name" is a name in the abstract namespace).
// False when the path is empty or unusable or the datagram could not be sent.
bool SendServiceNotification(const std::string& socketPath, std::string_view state);
// SendServiceNotification to $NOTIFY_SOCKET; false (and nothing done) when it is unset.
bool NotifyServiceManager(std::string_view state);

// Milliseconds between two watchdog pings: half of `usec` (WATCHDOG_USEC), or 0 when no watchdog
// is wanted: `usec` missing, not a whole positive number, or `pid` (WATCHDOG_PID) given and not
// `self`.
int WatchdogPingMs(const char* usec, const char* pid, long self);
// WatchdogPingMs over this process's environment.
int WatchdogPingMsFromEnvironment();

}  // namespace velk
