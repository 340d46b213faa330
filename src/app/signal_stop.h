// SPDX-License-Identifier: MIT
// Ends the event loop on SIGTERM, SIGINT and SIGHUP (a system shutdown, "systemctl stop", Ctrl+C,
// a closed terminal) the way the exit button ends it, without its question. The signal handler
// only writes the signal's number to a socket pair; the rest runs on the event loop's thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "base/app_env.h"

namespace velk {

class TSignalStop : public QObject {
 public:
  // `stop` runs once, on the first of these signals, before the event loop is left with exit
  // code 0. One instance at a time: the handlers are process-wide.
  TSignalStop(const TAppEnv& env, std::function<void()> stop, QObject* parent = nullptr);
  ~TSignalStop() override;
  TSignalStop(const TSignalStop&) = delete;
  TSignalStop& operator=(const TSignalStop&) = delete;

  // False when the socket pair or a handler could not be set up (logged once).
  bool Installed() const { return installed_; }

 private:
  void OnSignal();

  const TAppEnv& env_;
  std::function<void()> stop_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool installed_ = false;
  bool stopped_ = false;
};

}  // namespace velk
