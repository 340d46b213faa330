// SPDX-License-Identifier: MIT
#include "app/service_notify.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/test_env.h"

namespace velk {
namespace {

// A datagram socket bound at `path` ("@name": abstract), as the service manager listens.
int Listen(const std::string& path) {
  // Non-blocking, so Receive returns at once with nothing instead of hanging when no datagram
  // came.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Only the name's bytes are copied; the zeroed sockaddr_un supplies the terminator for a path.
  std::memcpy(a.sun_path, path.data(), path.size());
  // The length counts the name bytes. For "@name" the '@' is overwritten by the NUL that marks an
  // abstract address, and no terminator is counted. For a path, one more byte covers its NUL. For
  // example "@ab" gives offset+3, and "/t/n" gives offset+5.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  if (path[0] == '@') {
    a.sun_path[0] = '\0';
  } else {
    ++length;
  }
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), length), 0);
  return fd;
}

std::string Receive(int fd) {
  char buffer[256];
  // One recv takes one whole datagram, up to 256 bytes. No data or an error gives "".
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(ServiceNotify, StateReachesAPathOrAnAbstractSocketWhole) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "notify";
  const int onPath = Listen(path);
  // Sent to an explicit filesystem path, with the text arriving in one datagram.
  EXPECT_TRUE(SendServiceNotification(path, "READY=1\nSTATUS=記録中"));
  EXPECT_EQ(Receive(onPath), "READY=1\nSTATUS=記録中");
  close(onPath);

  const std::string abstract = "@velk-notify-test-" + std::to_string(getpid());
  const int onName = Listen(abstract);
  // NotifyServiceManager takes the address from NOTIFY_SOCKET, here an abstract name unique to
  // this process.
  setenv("NOTIFY_SOCKET", abstract.c_str(), 1);
  EXPECT_TRUE(NotifyServiceManager("WATCHDOG=1"));
  EXPECT_EQ(Receive(onName), "WATCHDOG=1");
  close(onName);

  unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(NotifyServiceManager("READY=1"));  // not under a service manager
  // An empty address, a bare "@", a relative path, and an absolute path where nothing is bound are
  // all refused.
  const std::string bads[] = {"", "@", "relative/notify", folder.Path() + "missing"};
  for (const std::string& bad : bads) {
    EXPECT_FALSE(SendServiceNotification(bad, "READY=1")) << bad;
  }
}

// WatchdogPingMs(usec, pid, ownPid) gives half the interval in milliseconds: 30000000 µs is 30000
// ms, so 15000. A pid naming another process, or a non-number, gives 0. So does an interval that
// is unset, empty, zero, negative, suffixed or too large. 1000 µs halves to 0.5 ms and is raised
// to 1.
TEST(ServiceNotify, WatchdogPingsAtHalfTheInterval) {
  struct Case {
    const char* usec;
    const char* pid;
    int expected;
  };
  const Case cases[] = {
      {"30000000", nullptr, 15000},  // WatchdogSec=30s
      {"30000000", "4242", 15000},   // meant for this process
      {"30000000", "4243", 0},       // meant for another process
      {"30000000", "x", 0},
      {"1000", nullptr, 1},  // never 0, which would mean no watchdog
      {nullptr, nullptr, 0},
      {"", nullptr, 0},
      {"0", nullptr, 0},
      {"-5", nullptr, 0},
      {"12s", nullptr, 0},
      {"99999999999999999999", nullptr, 0},  // does not fit
  };
  for (const Case& c : cases) {
    // Null fields print as "(unset)", so the failing case can be told apart.
    EXPECT_EQ(WatchdogPingMs(c.usec, c.pid, 4242), c.expected)
        << (c.usec ? c.usec : "(unset)") << " " << (c.pid ? c.pid : "(unset)");
  }
}

}  // namespace
}  // namespace velk
