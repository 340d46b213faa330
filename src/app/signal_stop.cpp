// SPDX-License-Identifier: MIT
#include "app/signal_stop.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <array>
#include <cerrno>
#include <csignal>
#include <string>

#include "store/system_log.h"

namespace velk {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the notifier; -1 while no instance is set up.
int gPair[2] = {-1, -1};

extern "C" void HandleStopSignal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  // Nothing to do when it fails: the pair is full of signals not yet served.
  [[maybe_unused]] const ssize_t n = ::write(gPair[0], &byte, 1);
  errno = saved;
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "?";
  }
}

}  // namespace

TSignalStop::TSignalStop(const TAppEnv& env, std::function<void()> stop, QObject* parent)
    : QObject(parent), env_(env), stop_(std::move(stop)) {
  if (gPair[0] >= 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPair) != 0) {
    WriteSystemLog(env_, "Main: 終了シグナルの受付を準備できません");
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(gPair[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TSignalStop::OnSignal);
  struct sigaction sa = {};
  sa.sa_handler = HandleStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  installed_ = true;
  for (const int sig : kStopSignals) installed_ = ::sigaction(sig, &sa, nullptr) == 0 && installed_;
  if (!installed_) WriteSystemLog(env_, "Main: 終了シグナルの受付を準備できません");
}

TSignalStop::~TSignalStop() {
  if (!notifier_) return;
  struct sigaction sa = {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kStopSignals) ::sigaction(sig, &sa, nullptr);
  notifier_.reset();
  ::close(gPair[0]);
  ::close(gPair[1]);
  gPair[0] = gPair[1] = -1;
}

void TSignalStop::OnSignal() {
  char byte = 0;
  if (::read(gPair[1], &byte, 1) != 1 || stopped_) return;
  stopped_ = true;
  WriteSystemLog(env_, std::string("Main: 終了シグナルを受けました: ") + SignalName(byte));
  if (stop_) stop_();
  // exit() and not quit(): quit() would first ask the windows to close, and the main window
  // answers a close with its question.
  QCoreApplication::exit(0);
}

}  // namespace velk
