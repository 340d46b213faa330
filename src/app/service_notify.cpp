// SPDX-License-Identifier: MIT
#include "app/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace velk {

bool SendServiceNotification(const std::string& socketPath, std::string_view state) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Refuses a path under two characters, since a bare "/" or "@" names nothing, and any path
  // without room left for a terminating zero in sun_path. The zero-initialised address supplies
  // that zero for a filesystem path.
  if (socketPath.size() < 2 || socketPath.size() >= sizeof(address.sun_path)) return false;
  if (socketPath[0] != '/' && socketPath[0] != '@') return false;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  // An abstract name starts with a zero byte and has no terminating zero.
  if (socketPath[0] == '@') address.sun_path[0] = '\0';
  // A filesystem path's length counts its terminating zero, and an abstract name's length counts
  // only the name. For example, "/run/n" (6 characters) gives the header offset plus 7, and "@n"
  // gives the offset plus 2.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                  socketPath.size() + (socketPath[0] == '/'));
  // A fresh datagram socket is opened and closed for each message, so no descriptor is kept
  // between calls.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // MSG_NOSIGNAL keeps a failing send from raising SIGPIPE in the service.
  const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  ::close(fd);
  return sent == static_cast<ssize_t>(state.size());
}

bool NotifyServiceManager(std::string_view state) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (socket == nullptr || *socket == '\0') return false;
  return SendServiceNotification(socket, state);
}

namespace {

// from_chars takes only decimal digits here, with no sign or spaces, and the whole text must be
// consumed. "30s", "-5", "0" and values too large for the type are all rejected.
bool WholePositive(const char* text, unsigned long long& value) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = text + std::strlen(text);
  const auto [p, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && p == end && value > 0;
}

}  // namespace

// For example, WATCHDOG_USEC=30000000 (30 s) gives 30000000 / 2000 = 15000 ms, half the watchdog
// interval.
int WatchdogPingMs(const char* usec, const char* pid, long self) {
  unsigned long long interval = 0;
  if (!WholePositive(usec, interval)) return 0;
  // A WATCHDOG_PID naming another process means the watchdog is that process's to ping, not this
  // one's.
  if (pid != nullptr && *pid != '\0') {
    unsigned long long owner = 0;
    if (!WholePositive(pid, owner) || owner != static_cast<unsigned long long>(self)) return 0;
  }
  // At least 1 ms, so that a very short interval still pings rather than switching off.
  const unsigned long long half = interval / 2000;
  if (half == 0) return 1;
  // An interval too long for an int is capped at the largest int rather than wrapping to a
  // negative count.
  return half > 0x7fffffffULL ? 0x7fffffff : static_cast<int>(half);
}

int WatchdogPingMsFromEnvironment() {
  return WatchdogPingMs(std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"),
                        static_cast<long>(::getpid()));
}

}  // namespace velk
