// SPDX-License-Identifier: MIT
#include "app/service_main.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/ccm_ctrl_form.h"
#include "app/instance_lock.h"
#include "app/recorder.h"
#include "app/service_notify.h"
#include "app/signal_stop.h"
#include "settings/settings_files.h"
#include "store/pending_spill.h"
#include "store/recorder_stop.h"
#include "store/system_log.h"
#include "store/system_log_echo.h"
#include "views/sun_times.h"

namespace velk {

bool WantsService(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--service") return true;
  }
  return false;
}

QString WithoutKey(const QString& url) {
  QUrl u(url);
  QUrlQuery query(u);
  query.removeAllQueryItems(QStringLiteral("key"));
  u.setQuery(query);
  return u.toString();
}

int RunService(TAppEnv& env, TStores& stores, const TAppFolderChoice& folder, int argc,
               char** argv) {
  EchoSystemLogToStandardError(true);
  // Readable by all, so that a desktop program on this PC can see that the service records.
  TInstanceLock lock(DefaultInstanceLockPath(), 0644);
  if (!lock.Held()) {
    std::fprintf(stderr, "Main: 別のUECS-VELKが %s で記録中のため、サービスは起動しません\n",
                 DefaultInstanceLockPath().c_str());
    return 1;
  }
  // Lines waiting for a full disk are kept beside the lock, for a restart while it is full.
  stores.Pending.SpillPath = PendingSpillPath(RuntimeFolder(), env.AppFolder);
  // What the settings view does at the desktop program's start.
  ReadAllEst(env, stores);
  UpdateSunTimes(env, stores);
  TRecorder recorder(env, stores, nullptr);
  WriteSystemLog(env, "System Start");
  if (!folder.GivenUp.empty()) WriteSystemLog(env, AppFolderNotice(folder));
  // "--udp-port N" listens for CCMs on another port: for tests beside a running instance.
  const std::string udpPort = CommandLineOption(argc, argv, "--udp-port");
  if (!udpPort.empty()) {
    recorder.CCMCtrl->SetPort(static_cast<quint16>(std::atoi(udpPort.c_str())));
  }
  recorder.Start();
  for (const QString& line : recorder.WebLines()) {
    std::fprintf(stderr, "%s%s\n",
                 recorder.WebFailed() ? "" : "Web page: ", qPrintable(WithoutKey(line)));
  }
  std::fflush(stderr);

  // READY once the year of records is loaded: until then the recorder does not record.
  QTimer ready;
  ready.setInterval(100);
  QObject::connect(&ready, &QTimer::timeout, [&ready, &recorder] {
    if (!recorder.CCMCtrl->StoresLoaded()) return;
    ready.stop();
    NotifyServiceManager("READY=1\nSTATUS=記録中");
  });
  ready.start();
  // Pinged from the event loop, so that a loop that stops answering misses it.
  QTimer watchdog;
  if (const int ms = WatchdogPingMsFromEnvironment(); ms > 0) {
    QObject::connect(&watchdog, &QTimer::timeout, [] { NotifyServiceManager("WATCHDOG=1"); });
    watchdog.start(ms);
  }
  // A system shutdown or "systemctl stop" ends the run as the desktop program's exit button does.
  TSignalStop signalStop(env, [&env, &stores] { StopRecorder(env, stores.Pending); });
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                   [] { NotifyServiceManager("STOPPING=1"); });
  const int rc = QCoreApplication::exec();
  lock.Release();
  return rc;
}

}  // namespace velk
