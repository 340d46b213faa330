// SPDX-License-Identifier: MIT
#include "app/app_shell.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "acquisition/ccm_ctrl_form.h"
#include "analysis/condition_form.h"
#include "analysis/future_form.h"
#include "app/about_form.h"
#include "app/process_form.h"
#include "app/ui_main.h"
#include "export/export_form.h"
#include "export/exporter.h"
#include "settings/setting_form.h"
#include "store/data_form.h"
#include "views/day_sel_form.h"
#include "views/hist_graph_form.h"
#include "views/now_status_form.h"
#include "views/past_status_form.h"

namespace velk {

TAppShell::TAppShell(const TAppEnv& env, TStores& stores) : historyOnly_(env.HistoryOnly) {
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
  Setting->SetMainWindow(Main);
  Setting->SetInventoryOpener([monitor] { monitor->ShowInventory(); });
  // Export to a time-series database: monitoring instances only.
  if (!env.HistoryOnly) {
    Exporter = new TExporter(env, stores, Main);
    Exporter->Start();
    TExporter* exporter = Exporter;
    CCMCtrl->Cycle().RecordClosed = [exporter](int slot, const TRecDat& record) {
      exporter->RecordClosed(slot, record);
    };
    stores.EventAdded = [exporter](int slot, const TEventBase& event) {
      exporter->EventAdded(slot, event);
    };
    TStores* store = &stores;
    QObject::connect(Exporter, &QObject::destroyed, [store] { store->EventAdded = nullptr; });
    ExportForm = new TExportForm(*Exporter, Main);
    TProcessForm* process = Process;
    ExportForm->SetProgress([process](bool show, const QString& text, float fraction) {
      process->SetProgressText(text);
      process->SetProgress(fraction);
      process->setVisible(show);
    });
    TExportForm* exportForm = ExportForm;
    Setting->AddDialogButton(QStringLiteral("BBExport"), QStringLiteral("データベース送信..."),
                             QStringLiteral("記録とメモを時系列データベースへ送信する設定"),
                             [exportForm] { exportForm->open(); });
  }
  // A double-clicked search result opens the past chart over its period.
  TPastStatusForm* past = PastStatus;
  QObject::connect(Condition, &TConditionForm::PeriodActivated, Main,
                   [main, past](double begin, double end) {
                     main->TCMonItem->setCurrentIndex(1);
                     past->ShowPeriod(begin, end);
                   });
}

TAppShell::~TAppShell() = default;

void TAppShell::Start() {
  Main->show();
  Main->StartTimer();
  CCMCtrl->StartCycle();
}

}  // namespace velk

namespace velk {

void TAppShell::SaveScreenshotWhenLoaded(const QString& path, const QString& click) {
  auto* poll = new QTimer(Main);
  poll->setInterval(500);
  QObject::connect(poll, &QTimer::timeout, Main, [this, poll, path, click] {
    // A history-only instance has no start-up load to wait for.
    if ((!historyOnly_ && CCMCtrl->Cycle().StartTicks > 0) || About->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    for (const QString& name : click.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      if (auto* button = Main->findChild<QAbstractButton*>(name)) {
        button->click();
      } else {
        std::printf("No button named %s\n", qPrintable(name));
      }
    }
    QTimer::singleShot(3000, Main, [this, path] {
      const bool saved = Main->grab().save(path);
      std::printf("%s: %s\n", saved ? "Screenshot saved" : "Screenshot failed", qPrintable(path));
      std::fflush(stdout);
    });
  });
  poll->start();
}

}  // namespace velk
