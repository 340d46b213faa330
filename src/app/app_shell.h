// SPDX-License-Identifier: MIT
// Every window of the application, created once in the fixed start-up order and wired together.
#pragma once

#include <QPixmap>
#include <QString>
#include <memory>

#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

class TUIMain;
class TNowStatusForm;
class TPastStatusForm;
class TFutureForm;
class TSettingForm;
class TConditionForm;
class TDataForm;
class TDaySelForm;
class TCCMCtrlForm;
class TAboutForm;
class THistGraphForm;
class TProcessForm;
class TAlarmMonitor;
class TNotifier;
class TDiskMonitor;
class TWebServer;
class TWebForm;
class TExporter;
class TExportForm;

class TAppShell {
 public:
  TAppShell(const TAppEnv& env, TStores& stores);
  ~TAppShell();
  TAppShell(const TAppShell&) = delete;
  TAppShell& operator=(const TAppShell&) = delete;

  // Shows the main window and starts the main and acquisition timers.
  void Start();
  // Saves a picture of the main window `delayMs` after the start-up load has finished (for
  // demonstrations without a screen) and prints where it went. `click` names buttons of the
  // main window, separated by commas, that are clicked once the load has finished; a dialog one
  // of them opens shows in the picture where it stands over the window.
  void SaveScreenshotWhenLoaded(const QString& path, const QString& click = {}, int delayMs = 3000);
  // The main window with the dialogs open over it.
  QPixmap ScreenshotWithDialogs() const;

  TUIMain* Main = nullptr;
  TNowStatusForm* NowStatus = nullptr;
  TPastStatusForm* PastStatus = nullptr;
  TFutureForm* Future = nullptr;
  TSettingForm* Setting = nullptr;
  TConditionForm* Condition = nullptr;
  TDataForm* Data = nullptr;
  TDaySelForm* DaySel = nullptr;
  TCCMCtrlForm* CCMCtrl = nullptr;
  TAboutForm* About = nullptr;
  THistGraphForm* HistGraph = nullptr;
  TProcessForm* Process = nullptr;
  TAlarmMonitor* Alarm = nullptr;
  TNotifier* Notifier = nullptr;
  // The disk that holds the records, in the alarm band (monitoring instance only).
  TDiskMonitor* Disk = nullptr;
  // The read-only web page: only in a monitoring instance (null in a history-only one).
  TWebServer* Web = nullptr;
  TWebForm* WebForm = nullptr;

  // Starts the web page when the settings say so, making its key on the first start, and prints
  // its addresses (called by Start).
  void StartWebPage();
  // Null in a history-only instance.
  TExporter* Exporter = nullptr;
  TExportForm* ExportForm = nullptr;

 private:
  // The alarms: the once-a-second hook of the acquisition, the band, events and the notifier.
  void WireAlarms(const TAppEnv& env, TStores& stores);

  const TAppEnv& env_;
  std::unique_ptr<TUIMain> main_;
  bool historyOnly_;
};

}  // namespace velk
