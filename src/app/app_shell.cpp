// SPDX-License-Identifier: MIT
#include "app/app_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "acquisition/ccm_ctrl_form.h"
#include "alarms/alarm_form.h"
#include "alarms/alarm_monitor.h"
#include "analysis/condition_form.h"
#include "analysis/future_form.h"
#include "app/about_form.h"
#include "app/header_texts.h"
#include "app/process_form.h"
#include "app/recorder.h"
#include "app/ui_main.h"
#include "export/export_form.h"
#include "export/exporter.h"
#include "mqtt/mqtt_form.h"
#include "mqtt/mqtt_publisher.h"
#include "report/report_page.h"
#include "report/reporter.h"
#include "settings/setting_form.h"
#include "store/data_form.h"
#include "views/day_sel_form.h"
#include "views/hist_graph_form.h"
#include "views/now_status_form.h"
#include "views/past_status_form.h"
#include "web/web_form.h"
#include "web/web_server.h"

namespace velk {

// Every window except the main one is parented to Main, so Qt deletes them with it; the pointer
// members only refer to them. Main itself is owned by main_, and the recorder by recorder_.
TAppShell::TAppShell(const TAppEnv& env, TStores& stores)
    : env_(env), historyOnly_(env.HistoryOnly) {
  // The order matters: the settings view loads the settings the recorder and the later windows
  // rely on, and the recorder's monitor window creates the folder tree.
  main_ = std::make_unique<TUIMain>(env, stores);
  Main = main_.get();
  NowStatus = new TNowStatusForm(env, stores, Main);
  PastStatus = new TPastStatusForm(env, stores, Main);
  Future = new TFutureForm(env, stores, Main);
  Setting = new TSettingForm(env, stores, Main);
  Condition = new TConditionForm(env, stores, Main);
  Data = new TDataForm(stores, Main);
  DaySel = new TDaySelForm(env, stores, Main);
  // One day selection dialog serves both the past and the forecast views, so it must exist before
  // either is handed it.
  PastStatus->SetDaySelForm(DaySel);
  Future->SetDaySelForm(DaySel);
  // The recorder is built after the views, and the members below are copied from it. Exporter,
  // Mqtt, Web and Reporter can be null, which is why later steps test them before use.
  recorder_ = std::make_unique<TRecorder>(env, stores, Main);
  CCMCtrl = recorder_->CCMCtrl;
  Alarm = recorder_->Alarm;
  Notifier = recorder_->Notifier;
  Disk = recorder_->Disk;
  Reporter = recorder_->Reporter;
  Web = recorder_->Web;
  Exporter = recorder_->Exporter;
  Mqtt = recorder_->Mqtt;
  About = new TAboutForm(Main);
  HistGraph = new THistGraphForm(Main);
  PastStatus->SetHistGraphForm(HistGraph);
  Process = new TProcessForm(Main);

  // The order of this list is the order in which the main window receives the five views.
  Main->SetViews({NowStatus, PastStatus, Condition, Future, Setting});
  Main->SetAboutForm(About);
  Main->SetDataForm(Data);
  Main->SetProcessForm(Process);
  Main->SetMonitorWindow(CCMCtrl);
  // The closure captures copies of the raw pointers rather than `this`. A missing MQTT publisher
  // is passed to CountHeld as nullptr, so only the export queue is counted.
  if (Exporter) {
    TExporter* exporter = Exporter;
    TMqttPublisher* mqtt = Mqtt;
    Main->SetHeldInQueues([exporter, mqtt] {
      return CountHeld({&exporter->Queue(), mqtt ? &mqtt->Queue() : nullptr});
    });
  }
  // The main window and the "現在" view are given the address of the same status object, so both
  // read one state.
  Main->SetStatusSource(&CCMCtrl->Status());
  NowStatus->SetStatusSource(&CCMCtrl->Status());
  TAboutForm* about = About;
  TUIMain* main = Main;
  // Splash texts from the acquisition window appear in the About window, converted from
  // std::string to QString.
  CCMCtrl->SetSplashMessage([about](bool show, const std::string& text) {
    about->ShowSplashMessage(show, QString::fromStdString(text));
  });
  CCMCtrl->SetStatusRefresh([main] { main->UpdateStatusBar(); });
  TCCMCtrlForm* monitor = CCMCtrl;
  // The settings view rebuilds the main window's room list and header through these two hooks.
  Setting->SetMainWindowHooks([main] { main->BuildRoomList(); }, [main] { main->UpdateHeader(); });
  Setting->SetInventoryOpener([monitor] { monitor->ShowInventory(); });
  if (Exporter) {
    // ExportForm is created only when an exporter exists; otherwise it stays null and no export
    // button is added.
    ExportForm = new TExportForm(*Exporter, Main);
    TProcessForm* process = Process;
    // A single callback drives the progress window: it sets the text and fraction, then shows or
    // hides the window according to `show`.
    ExportForm->SetProgress([process](bool show, const QString& text, float fraction) {
      process->SetProgressText(text);
      process->SetProgress(fraction);
      process->setVisible(show);
    });
    TExportForm* exportForm = ExportForm;
    TExporter* exporter = Exporter;
    // An outage or a queue that cannot be written shows in the main window, not only the dialog.
    Main->AddStatusNotice(QStringLiteral("StsExport"),
                          [exporter] { return exporter->StatusText(); });
    Setting->AddDialogButton(QStringLiteral("BBExport"), QStringLiteral("データベース送信..."),
                             QStringLiteral("記録とメモを時系列データベースへ送信する設定"),
                             [exportForm] { exportForm->open(); });
  }
  // A double-clicked search result opens the past chart over its period.
  TPastStatusForm* past = PastStatus;
  // This call needs Setting, for its dialog button, and Alarm, Notifier and Reporter from the
  // recorder, so it must come after both are made.
  WireAlarmForms(env, stores);
  // The chart shows the item of the first condition in use when no item is checked.
  TConditionForm* condition = Condition;
  // The search result carries only its period. The item comes from the first condition in use,
  // checked in order 0, 1, 2 and so on, and is -1 when none is in use.
  QObject::connect(Condition, &TConditionForm::PeriodActivated, Main,
                   [main, past, condition](double begin, double end) {
                     const TCondEst& est = condition->CondEst();
                     int item = -1;
                     for (int c = 0; c < kCondCount && item < 0; ++c) {
                       if (est.Use[c]) item = est.Target[c];
                     }
                     // TCMonItem is switched to its page at index 1 before the period is drawn.
                     main->TCMonItem->setCurrentIndex(1);
                     past->ShowPeriod(begin, end, item);
                   });
  if (Mqtt) {
    Main->AddStatusNotice(QStringLiteral("StsMqtt"), [mqtt = Mqtt] { return mqtt->StatusText(); });
    auto* mqttForm = new TMqttForm(*Mqtt, Main);
    Setting->AddDialogButton(
        QStringLiteral("BBMqtt"), QStringLiteral("MQTT送信..."),
        QStringLiteral("現在値と記録をMQTTで Home Assistant や Node-RED へ送信する設定"),
        [mqttForm] { mqttForm->open(); });
  }
  if (Web) WebForm = new TWebForm(env, Web, Main);
  TWebForm* webForm = WebForm;
  // The web button is added in every instance; in history-only mode it is disabled with a tooltip
  // that says why.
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

// The alarm band is wired in every instance. The dialog and its "日報" page are built only for
// monitoring, so in history-only mode reportPage_ stays null.
void TAppShell::WireAlarmForms(const TAppEnv& env, TStores& stores) {
  Main->SetAlarmBand(Alarm->Band());
  if (env.HistoryOnly) return;
  auto* form = new TAlarmForm(env, stores, *Alarm, Notifier, Main);
  // The page is created without a parent; AddPage places it among the dialog's tabs.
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
  // In a history-only instance there is no report page, so this call does nothing.
  if (!reportPage_) return;
  // A QTabWidget parents its pages to an internal stacked widget, so the tab widget is the page's
  // grandparent.
  if (auto* pages = qobject_cast<QTabWidget*>(reportPage_->parentWidget()->parentWidget())) {
    pages->setCurrentWidget(reportPage_);
  }
}

// The window is shown first, then the main timer, then the acquisition cycle; the web page starts
// last and only when a server exists.
void TAppShell::Start() {
  Main->show();
  Main->StartTimer();
  CCMCtrl->StartCycle();
  if (Web) StartWebPage();
}

void TAppShell::ShowServiceNotice() {
  Main->ShowModeNotice(QString::fromUtf8(kServiceRecordsNotice));
  NowStatus->SetLeadNotice(kServiceRecordsNotice);
  TWebEst est;
  ReadWebEst(env_, est);
  const QString page = QString::fromStdString(ServicePageAddress(est));
  QString text = QString::fromUtf8(kServiceRecordsNotice) + QStringLiteral("。\n");
  auto* box = new QMessageBox(Main);
  box->setObjectName(QStringLiteral("ServiceNotice"));
  box->setWindowTitle(Main->windowTitle());
  // With no service address, the box only informs and offers OK. With an address, OK opens the
  // page through the desktop's browser and Cancel just closes the box.
  if (page.isEmpty()) {
    box->setIcon(QMessageBox::Information);
    box->setText(text + QStringLiteral("このウィンドウでは記録ファイルを参照できます。"));
    box->setStandardButtons(QMessageBox::Ok);
  } else {
    box->setIcon(QMessageBox::Question);
    box->setText(text + QStringLiteral("サービスのWebページをブラウザで開きますか？"));
    box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::accepted,
                     [page] { QDesktopServices::openUrl(QUrl(page)); });
  }
  // Nothing else holds the box, so it deletes itself when closed. Being non-modal, it does not
  // block the start-up.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

void TAppShell::StartWebPage() {
  recorder_->StartWebPage();
  ReportWebPage();
}

void TAppShell::ShowHistoryOnlyNotice(bool heldElsewhere) {
  const std::string text = HistoryOnlyNotice(heldElsewhere);
  Main->ShowModeNotice(QString::fromStdString(text));
  NowStatus->SetLeadNotice(text);
}

void TAppShell::ReportWebPage() {
  const QStringList& lines = recorder_->WebLines();
  // When the recorder reports no lines, nothing is shown or printed.
  if (lines.isEmpty()) return;
  // On failure the first line is the reason; otherwise every line is one address of the page.
  if (recorder_->WebFailed()) {
    // Said on screen without holding up the start: the program goes on without the page.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Webで見る"), lines.front(),
                                QMessageBox::Ok, Main);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    std::printf("%s\n", qPrintable(lines.front()));
  } else {
    for (const QString& url : lines) std::printf("Web page: %s\n", qPrintable(url));
  }
  // The flush makes the output appear at once, even when stdout is a pipe.
  std::fflush(stdout);
}

}  // namespace velk

namespace velk {

// Each other visible dialog or modal top-level window is painted at its offset from Main's
// top-left. For example, Main at (100,50) and a dialog at (300,200) put the dialog at (200,150);
// anything beyond Main's area is clipped.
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
  // Every 500 ms the timer checks whether to go on waiting: while the acquisition start-up is
  // still counting, or the About splash is visible.
  QObject::connect(poll, &QTimer::timeout, Main, [this, poll, path, click, delayMs] {
    // A history-only instance has no start-up load to wait for.
    if ((!historyOnly_ && CCMCtrl->Cycle().StartTicks > 0) || About->isVisible()) return;
    // The timer is stopped and deleted so this block runs only once.
    poll->stop();
    poll->deleteLater();
    // The picture is due before the clicks run: a button that opens a dialog runs the dialog's
    // own event loop until it closes, and the picture is taken in that loop, dialog included.
    QTimer::singleShot(delayMs, Main, [this, path] {
      const bool saved = ScreenshotWithDialogs().save(path);
      std::printf("%s: %s\n", saved ? "Screenshot saved" : "Screenshot failed", qPrintable(path));
      std::fflush(stdout);
    });
    // Names are split on commas with empty parts dropped, so "a,,b" clicks a, then b. findChild
    // searches all of Main's descendants.
    for (const QString& name : click.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (auto* button = Main->findChild<QAbstractButton*>(name)) {
        // Each click is queued to run after this handler returns, in the order given.
        QTimer::singleShot(0, button, &QAbstractButton::click);
      } else {
        std::printf("No button named %s\n", qPrintable(name));
      }
    }
  });
  poll->start();
}

}  // namespace velk
