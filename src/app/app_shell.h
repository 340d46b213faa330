// SPDX-License-Identifier: MIT
// Every window of the application, created once in the fixed start-up order and wired to the
// recorder they show.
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
class TReporter;
class TWebServer;
class TWebForm;
class TExporter;
class TExportForm;
class TMqttPublisher;
class TRecorder;

class TAppShell {
 public:
  TAppShell(const TAppEnv& env, TStores& stores);
  ~TAppShell();
  TAppShell(const TAppShell&) = delete;
  TAppShell& operator=(const TAppShell&) = delete;

  // Shows the main window and starts the main and acquisition timers.
  void Start();
  // Says in the status bar and as the first notice of "現在" why this instance browses only.
  void ShowHistoryOnlyNotice(bool heldElsewhere);
  // Says that the service records on this PC (status bar, first notice of "現在") and, in a box
  // that does not hold up the start, offers to open the service's web page in the browser.
  void ShowServiceNotice();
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
  // The daily report: only in a monitoring instance (null in a history-only one).
  TReporter* Reporter = nullptr;
  // Brings the page "日報" to the front of the alarm dialog for its next opening (screenshots).
  void ShowReportPageFirst();
  // The read-only web page: only in a monitoring instance (null in a history-only one).
  TWebServer* Web = nullptr;
  TWebForm* WebForm = nullptr;

  // Starts the web page when the settings say so, making its key on the first start, and prints
  // its addresses or shows why it did not start (called by Start).
  void StartWebPage();
  // Null in a history-only instance.
  TExporter* Exporter = nullptr;
  TExportForm* ExportForm = nullptr;
  // MQTT publishing: null in a history-only instance.
  TMqttPublisher* Mqtt = nullptr;

 private:
  // The alarm band and the dialog of the alarms and the daily report.
  void WireAlarmForms(const TAppEnv& env, TStores& stores);
  void ReportWebPage();
  QWidget* reportPage_ = nullptr;

  const TAppEnv& env_;
  std::unique_ptr<TUIMain> main_;
  // Owns nothing here: its parts are children of the main window.
  std::unique_ptr<TRecorder> recorder_;
  bool historyOnly_;
};

}  // namespace velk
