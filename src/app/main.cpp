// SPDX-License-Identifier: MIT
// Process start: the single-instance test, every window created once, the event loop.
#include <QTimer>
#include <cstdlib>
#include <exception>

#include "acquisition/ccm_ctrl_form.h"
#include "app/app_folder.h"
#include "app/app_shell.h"
#include "app/instance_lock.h"
#include "app/paced_clock.h"
#include "app/service_install.h"
#include "app/service_main.h"
#include "app/signal_stop.h"
#include "app/ui_main.h"
#include "app/velk_application.h"
#include "base/clock.h"
#include "report/report_command.h"
#include "store/pending_spill.h"
#include "store/stores.h"
#include "store/system_log.h"

int main(int argc, char** argv) {
  // "sudo uecs-velk --install-service" moves this user's set-up to the service, and back.
  if (velk::WantsServiceCommand(argc, argv)) return velk::RunServiceCommand(argc, argv);
  // The stores exist before anything else and live as long as the process.
  static velk::TStores* stores = new velk::TStores;
  static velk::SystemClock clock;
  // VELK_CLOCK_PACE runs the clock faster, for tests of many closings across restarts.
  static velk::TClockPace pace;
  const char* paceText = std::getenv("VELK_CLOCK_PACE");
  const bool paced = paceText && velk::ParseClockPace(paceText, pace);
  static velk::PacedClock pacedClock(pace);

  // "--report" prints the daily report and ends: no window, and nothing written. "--service"
  // records without any window: neither needs a display.
  const bool reportOnly = velk::WantsReport(argc, argv);
  const bool service = velk::WantsService(argc, argv);
  if (reportOnly || service) qputenv("QT_QPA_PLATFORM", "offscreen");
  velk::TVelkApplication app(argc, argv);
  velk::LoadJapaneseTranslations(app);
  if (service) velk::SayErrorsOnStandardError();

  velk::TAppEnv env;
  env.ClockSource = paced ? static_cast<const velk::Clock*>(&pacedClock) : &clock;
  // An installed program (executable in /usr/bin) keeps its files in the user's data folder.
  const velk::TAppFolderChoice folder = velk::ResolveAppFolder(
      argc, argv, velk::TVelkApplication::applicationDirPath().toStdString());
  env.AppFolder = folder.Folder;
  if (reportOnly) {
    env.HistoryOnly = true;
    return velk::RunReportCommand(env, *stores, argc, argv);
  }
  if (service) return velk::RunService(env, *stores, folder, argc, argv);
  // Any failure to take the lock, not only another instance holding it, means history-only.
  velk::TInstanceLock lock(velk::DefaultInstanceLockPath());
  env.HistoryOnly = !lock.Held();
  // One recorder per PC: while the service records, this program only browses.
  const bool serviceRecords = velk::LockHeldElsewhere(velk::ServiceLockPath());
  if (serviceRecords) {
    lock.Release();
    env.HistoryOnly = true;
  }
  // Lines waiting for a full disk are kept beside the lock, for a restart while it is full.
  if (!env.HistoryOnly) {
    stores->Pending.SpillPath = velk::PendingSpillPath(velk::RuntimeFolder(), env.AppFolder);
  }

  int rc = 1;
  try {
    velk::TAppShell shell(env, *stores);
    // A system shutdown, "systemctl stop" or Ctrl+C ends the run as the exit button does.
    velk::TSignalStop signalStop(env, [&shell] { shell.Main->CloseWithoutQuestion(); });
    // "--udp-port N" listens for CCMs on another port: for tests beside a running instance.
    const std::string udpPort = velk::CommandLineOption(argc, argv, "--udp-port");
    if (!udpPort.empty()) shell.CCMCtrl->SetPort(static_cast<quint16>(std::atoi(udpPort.c_str())));
    shell.Start();
    if (serviceRecords) {
      shell.ShowServiceNotice();
    } else if (env.HistoryOnly) {
      shell.ShowHistoryOnlyNotice(lock.HeldElsewhere());
    }
    // Said once per run, after the folders exist so that the line reaches the log.
    if (!folder.GivenUp.empty()) velk::WriteSystemLog(env, velk::AppFolderNotice(folder));
    // "--tab N" opens tab N (0 to 4) first, and "--room N" selects room slot N: for screenshots.
    const std::string tab = velk::CommandLineOption(argc, argv, "--tab");
    if (!tab.empty()) shell.Main->TCMonItem->setCurrentIndex(std::atoi(tab.c_str()));
    const std::string room = velk::CommandLineOption(argc, argv, "--room");
    if (!room.empty()) shell.Main->CBRoom->setCurrentIndex(std::atoi(room.c_str()));
    // "--window inventory" also opens the listing of the CCMs heard: for screenshots.
    if (velk::CommandLineOption(argc, argv, "--window") == "inventory")
      shell.CCMCtrl->ShowInventory();
    // "--window report" puts the page "日報" first in the alarm dialog ("--click BBAlarm").
    if (velk::CommandLineOption(argc, argv, "--window") == "report") shell.ShowReportPageFirst();
    // "--import FILE" imports a record file as the file button would: for demonstrations.
    const std::string import = velk::CommandLineOption(argc, argv, "--import");
    if (!import.empty()) {
      QTimer::singleShot(0, shell.Main, [&shell, import] {
        shell.Main->ImportFile(QString::fromStdString(import));
      });
    }
    // "--click NAME[,NAME…]" clicks those buttons once loaded, before the screenshot.
    const std::string screenshot = velk::CommandLineOption(argc, argv, "--screenshot");
    const std::string click = velk::CommandLineOption(argc, argv, "--click");
    if (!screenshot.empty())
      shell.SaveScreenshotWhenLoaded(QString::fromStdString(screenshot),
                                     QString::fromStdString(click));
    rc = app.exec();
  } catch (const std::exception& e) {
    velk::ShowErrorBox(QString::fromLocal8Bit(e.what()));
  }
  lock.Release();
  return rc;
}
