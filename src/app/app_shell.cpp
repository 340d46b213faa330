// SPDX-License-Identifier: MIT
#include "app/app_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "acquisition/ccm_ctrl_form.h"
#include "alarms/alarm_form.h"
#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"
#include "analysis/condition_form.h"
#include "analysis/future_form.h"
#include "app/about_form.h"
#include "app/disk_monitor.h"
#include "app/header_texts.h"
#include "app/process_form.h"
#include "app/ui_main.h"
#include "export/export_form.h"
#include "export/exporter.h"
#include "mqtt/mqtt_form.h"
#include "mqtt/mqtt_publisher.h"
#include "report/report_page.h"
#include "report/reporter.h"
#include "settings/setting_form.h"
#include "store/data_form.h"
#include "store/system_log.h"
#include "views/add_event.h"
#include "views/day_sel_form.h"
#include "views/hist_graph_form.h"
#include "views/now_status_form.h"
#include "views/past_status_form.h"
#include "web/web_form.h"
#include "web/web_server.h"

namespace velk {

TAppShell::TAppShell(const TAppEnv& env, TStores& stores)
    : env_(env), historyOnly_(env.HistoryOnly) {
  // The order matters: the settings view loads the settings the later windows rely on, and the
  // monitor window creates the folder tree.
  main_ = std::make_unique<TUIMain>(env, stores);
  Main = main_.get();
  NowStatus = new TNowStatusForm(env, stores, Main);
  PastStatus = new TPastStatusForm(env, stores, Main);
  Future = new TFutureForm(env, stores, Main);
  Setting = new TSettingForm(env, stores, Main);
  Condition = new TConditionForm(env, stores, Main);
  Data = new TDataForm(stores, Main);
  DaySel = new TDaySelForm(env, stores, Main);
  PastStatus->SetDaySelForm(DaySel);
  Future->SetDaySelForm(DaySel);
  CCMCtrl = new TCCMCtrlForm(env, stores, Main);
  CCMCtrl->setWindowFlag(Qt::Window);
  CCMCtrl->hide();
  About = new TAboutForm(Main);
  HistGraph = new THistGraphForm(Main);
  PastStatus->SetHistGraphForm(HistGraph);
  Process = new TProcessForm(Main);

  Main->SetViews({NowStatus, PastStatus, Condition, Future, Setting});
  Main->SetAboutForm(About);
  Main->SetDataForm(Data);
  Main->SetProcessForm(Process);
  Main->SetMonitorWindow(CCMCtrl);
  Main->SetStatusSource(&CCMCtrl->Status());
  NowStatus->SetStatusSource(&CCMCtrl->Status());
  TAboutForm* about = About;
  TUIMain* main = Main;
  CCMCtrl->SetSplashMessage([about](bool show, const std::string& text) {
    about->ShowSplashMessage(show, QString::fromStdString(text));
  });
  CCMCtrl->SetStatusRefresh([main] { main->UpdateStatusBar(); });
  TCCMCtrlForm* monitor = CCMCtrl;
  Setting->SetMainWindowHooks([main] { main->BuildRoomList(); }, [main] { main->UpdateHeader(); });
  Setting->SetInventoryOpener([monitor] { monitor->ShowInventory(); });
  // Export to a time-series database: monitoring instances only.
  if (!env.HistoryOnly) {
    Exporter = new TExporter(env, stores, Main);
    Exporter->Start();
    Mqtt = new TMqttPublisher(env, stores, CCMCtrl->Table(), CCMCtrl->Status(), Main);
    Mqtt->Start();
    // The closings and the added events go to both the export and MQTT.
    TExporter* exporter = Exporter;
    TMqttPublisher* mqtt = Mqtt;
    CCMCtrl->Cycle().RecordClosed = [exporter, mqtt](int slot, const TRecDat& record) {
      exporter->RecordClosed(slot, record);
      mqtt->RecordClosed(slot, record);
    };
    stores.EventAdded = [exporter, mqtt](int slot, const TEventBase& event) {
      exporter->EventAdded(slot, event);
      mqtt->EventAdded(slot, event);
    };
    TStores* store = &stores;
    QObject::connect(Exporter, &QObject::destroyed, [store] { store->EventAdded = nullptr; });
    QObject::connect(Mqtt, &QObject::destroyed, [store] { store->EventAdded = nullptr; });
    ExportForm = new TExportForm(*Exporter, Main);
    TProcessForm* process = Process;
    ExportForm->SetProgress([process](bool show, const QString& text, float fraction) {
      process->SetProgressText(text);
      process->SetProgress(fraction);
      process->setVisible(show);
    });
    TExportForm* exportForm = ExportForm;
    // An outage or a queue that cannot be written shows in the main window, not only the dialog.
    Main->AddStatusNotice(QStringLiteral("StsExport"),
                          [exporter] { return exporter->StatusText(); });
    Setting->AddDialogButton(QStringLiteral("BBExport"), QStringLiteral("データベース送信..."),
                             QStringLiteral("記録とメモを時系列データベースへ送信する設定"),
                             [exportForm] { exportForm->open(); });
  }
  // A double-clicked search result opens the past chart over its period.
  TPastStatusForm* past = PastStatus;
  WireAlarms(env, stores);
  // The chart shows the item of the first condition in use when no item is checked.
  TConditionForm* condition = Condition;
  QObject::connect(Condition, &TConditionForm::PeriodActivated, Main,
                   [main, past, condition](double begin, double end) {
                     const TCondEst& est = condition->CondEst();
                     int item = -1;
                     for (int c = 0; c < kCondCount && item < 0; ++c) {
                       if (est.Use[c]) item = est.Target[c];
                     }
                     main->TCMonItem->setCurrentIndex(1);
                     past->ShowPeriod(begin, end, item);
                   });
  if (Mqtt) {
    Mqtt->SetAlarmState(&Alarm->State());
    Main->AddStatusNotice(QStringLiteral("StsMqtt"), [mqtt = Mqtt] { return mqtt->StatusText(); });
    QObject::connect(Alarm, &TAlarmMonitor::Changed, Mqtt, &TMqttPublisher::AlarmsChanged);
    auto* mqttForm = new TMqttForm(*Mqtt, Main);
    Setting->AddDialogButton(
        QStringLiteral("BBMqtt"), QStringLiteral("MQTT送信..."),
        QStringLiteral("現在値と記録をMQTTで Home Assistant や Node-RED へ送信する設定"),
        [mqttForm] { mqttForm->open(); });
  }
  // The web page serves the stores of this instance: never in a history-only one.
  if (!historyOnly_) {
    Web = new TWebServer(env, stores, Main);
    Web->SetStatusSource(&CCMCtrl->Status());
    const TStores* all = &stores;
    const TAppEnv* envp = &env;
    Web->SetGrowthText(
        [all, envp](int slot) { return RoomGrowthText(all->RoomEst[slot], envp->Today()); });
    TAlarmMonitor* alarm = Alarm;
    Web->SetActiveAlarms([alarm](int slot) { return alarm->RoomLines(slot); });
    WebForm = new TWebForm(env, Web, Main);
  }
  TWebForm* webForm = WebForm;
  QPushButton* web = Setting->AddDialogButton(
      QStringLiteral("BBWeb"), QStringLiteral("Webで見る..."),
      QStringLiteral("同じLANのスマートフォンやPCのブラウザで見るWebページ"), [webForm] {
        webForm->Load();
        webForm->exec();
      });
  if (historyOnly_) {
    web->setEnabled(false);
    web->setToolTip(QStringLiteral("履歴専用モードでは使えません"));
  }
}

TAppShell::~TAppShell() = default;

void TAppShell::WireAlarms(const TAppEnv& env, TStores& stores) {
  Alarm = new TAlarmMonitor(env, stores, CCMCtrl->Table(), Main);
  Main->SetAlarmBand(Alarm->Band());
  if (env.HistoryOnly) return;
  Alarm->LoadSettings();
  Notifier = new TNotifier(env, Alarm->Settings().Notify,
                           QString::fromStdString(GetSysFolder(env) + "/Notify"), Main);
  Alarm->SetNotifier(Notifier);
  Alarm->SetStateFile(GetSysFolder(env) + "/Notify/raised.txt");
  Alarm->SetEventSink(
      [&env, &stores](int slot, const TEventBase& event) { AddEvent(stores, env, slot, event); });
  TAlarmMonitor* alarm = Alarm;
  TCCMCtrlForm* cycle = CCMCtrl;
  Disk = new TDiskMonitor(env, stores, *Alarm, Notifier, Main);
  TDiskMonitor* disk = Disk;
  // The daily report goes by the same notifier, on the channels chosen for reports.
  Reporter = new TReporter(env, stores, Main);
  Reporter->LoadSettings();
  TNotifier* notifier = Notifier;
  Reporter->SetSender([notifier](const TReportMessage& m) { return notifier->PostReport(m); });
  TReporter* reporter = Reporter;
  // Not before the start-up load has finished: a long load must not look like a silent room,
  // nor a report be made of a half-loaded year. The disk is watched from the start.
  CCMCtrl->SetSecondHook([alarm, reporter, cycle, disk] {
    disk->Step();
    if (!cycle->StoresLoaded()) return;
    alarm->Evaluate();
    reporter->Check();
  });
  auto* form = new TAlarmForm(env, stores, *Alarm, Notifier, Main);
  auto* reportPage = new TReportPage(*Reporter);
  reportPage_ = reportPage;
  form->AddPage(
      reportPage, QStringLiteral("日報"), [reportPage] { reportPage->LoadControls(); },
      [reportPage] { return reportPage->TakeControls(); });
  Setting->AddDialogButton(QStringLiteral("BBAlarm"), QStringLiteral("警報設定..."),
                           QStringLiteral("限度を外れたときや受信が途絶えたときの警報と通知"),
                           [form] {
                             form->LoadControls();
                             form->open();
                           });
}

void TAppShell::ShowReportPageFirst() {
  if (!reportPage_) return;
  if (auto* pages = qobject_cast<QTabWidget*>(reportPage_->parentWidget()->parentWidget())) {
    pages->setCurrentWidget(reportPage_);
  }
}

void TAppShell::Start() {
  Main->show();
  Main->StartTimer();
  CCMCtrl->StartCycle();
  if (Web) StartWebPage();
}

void TAppShell::ShowHistoryOnlyNotice(bool heldElsewhere) {
  const std::string text = HistoryOnlyNotice(heldElsewhere);
  Main->ShowModeNotice(QString::fromStdString(text));
  NowStatus->SetLeadNotice(text);
}

void TAppShell::StartWebPage() {
  TWebEst est;
  if (!ReadWebEst(env_, est) || est.Use != 1) return;
  if (!IsWebKey(est.Key)) {
    est.Key = NewWebKey();
    WriteWebEst(env_, est);
  }
  QString message;
  if (!Web->Start(est, &message)) {
    // Said on screen without holding up the start: the program goes on without the page.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Webで見る"), message,
                                QMessageBox::Ok, Main);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    std::printf("%s\n", qPrintable(message));
    std::fflush(stdout);
    return;
  }
  est.Port = Web->Port();
  const QStringList urls = WebPageUrls(est);
  for (const QString& url : urls) std::printf("Web page: %s\n", qPrintable(url));
  std::fflush(stdout);
}

}  // namespace velk

namespace velk {

QPixmap TAppShell::ScreenshotWithDialogs() const {
  QPixmap picture = Main->grab();
  QPainter painter(&picture);
  const QPoint origin = Main->geometry().topLeft();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == Main || !window->isVisible() || !window->isWindow()) continue;
    if (window->windowType() != Qt::Dialog && !window->isModal()) continue;
    painter.drawPixmap(window->geometry().topLeft() - origin, window->grab());
  }
  return picture;
}

void TAppShell::SaveScreenshotWhenLoaded(const QString& path, const QString& click, int delayMs) {
  auto* poll = new QTimer(Main);
  poll->setInterval(500);
  QObject::connect(poll, &QTimer::timeout, Main, [this, poll, path, click, delayMs] {
    // A history-only instance has no start-up load to wait for.
    if ((!historyOnly_ && CCMCtrl->Cycle().StartTicks > 0) || About->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    // The picture is due before the clicks run: a button that opens a dialog runs the dialog's
    // own event loop until it closes, and the picture is taken in that loop, dialog included.
    QTimer::singleShot(delayMs, Main, [this, path] {
      const bool saved = ScreenshotWithDialogs().save(path);
      std::printf("%s: %s\n", saved ? "Screenshot saved" : "Screenshot failed", qPrintable(path));
      std::fflush(stdout);
    });
    for (const QString& name : click.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (auto* button = Main->findChild<QAbstractButton*>(name)) {
        QTimer::singleShot(0, button, &QAbstractButton::click);
      } else {
        std::printf("No button named %s\n", qPrintable(name));
      }
    }
  });
  poll->start();
}

}  // namespace velk
