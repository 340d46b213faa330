// SPDX-License-Identifier: MIT
#include "app/recorder.h"

#include "acquisition/ccm_ctrl_form.h"
#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"
#include "app/disk_monitor.h"
#include "app/header_texts.h"
#include "app/instance_lock.h"
#include "export/exporter.h"
#include "export/held_spill.h"
#include "mqtt/mqtt_publisher.h"
#include "report/reporter.h"
#include "store/system_log.h"
#include "views/add_event.h"
#include "views/sun_times.h"
#include "web/web_form.h"
#include "web/web_server.h"
#include "web/web_settings.h"

namespace velk {

TRecorder::TRecorder(const TAppEnv& env, TStores& stores, QWidget* owner) : env_(env) {
  if (owner == nullptr) {
    ownOwner_ = std::make_unique<QWidget>();
    owner = ownOwner_.get();
  }
  // The monitor window creates the folder tree.
  CCMCtrl = new TCCMCtrlForm(env, stores, owner);
  CCMCtrl->setWindowFlag(Qt::Window);
  CCMCtrl->hide();
  // Export to a time-series database and MQTT: monitoring instances only.
  if (!env.HistoryOnly) {
    // Lines a queue's folder cannot take are kept beside the lock, for a restart.
    Exporter = new TExporter(env, stores, owner);
    Exporter->Queue().KeepHeldIn(HeldSpillPath(RuntimeFolder(), Exporter->Queue().Folder()));
    Exporter->Start();
    Mqtt = new TMqttPublisher(env, stores, CCMCtrl->Table(), CCMCtrl->Status(), owner);
    Mqtt->Queue().KeepHeldIn(HeldSpillPath(RuntimeFolder(), Mqtt->Queue().Folder()));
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
  }
  Alarm = new TAlarmMonitor(env, stores, CCMCtrl->Table(), owner);
  if (env.HistoryOnly) return;
  WireAlarms(stores);
  Mqtt->SetAlarmState(&Alarm->State());
  QObject::connect(Alarm, &TAlarmMonitor::Changed, Mqtt, &TMqttPublisher::AlarmsChanged);
  // The web page serves the stores of this instance.
  Web = new TWebServer(env, stores, owner);
  Web->SetStatusSource(&CCMCtrl->Status());
  const TStores* all = &stores;
  const TAppEnv* envp = &env;
  Web->SetGrowthText(
      [all, envp](int slot) { return RoomGrowthText(all->RoomEst[slot], envp->Today()); });
  TAlarmMonitor* alarm = Alarm;
  Web->SetActiveAlarms([alarm](int slot) { return alarm->RoomLines(slot); });
}

TRecorder::~TRecorder() = default;

void TRecorder::WireAlarms(TStores& stores) {
  const TAppEnv& env = env_;
  QObject* owner = Alarm->parent();
  Alarm->LoadSettings();
  Notifier = new TNotifier(env, Alarm->Settings().Notify,
                           QString::fromStdString(GetSysFolder(env) + "/Notify"), owner);
  Alarm->SetNotifier(Notifier);
  Alarm->SetStateFile(GetSysFolder(env) + "/Notify/raised.txt");
  Alarm->SetEventSink(
      [&env, &stores](int slot, const TEventBase& event) { AddEvent(stores, env, slot, event); });
  TAlarmMonitor* alarm = Alarm;
  Disk = new TDiskMonitor(env, stores, *Alarm, Notifier, owner);
  TDiskMonitor* disk = Disk;
  // The daily report goes by the same notifier, on the channels chosen for reports.
  Reporter = new TReporter(env, stores, owner);
  Reporter->LoadSettings();
  TNotifier* notifier = Notifier;
  Reporter->SetSender([notifier](const TReportMessage& m) { return notifier->PostReport(m); });
  TReporter* reporter = Reporter;
  TStores* store = &stores;
  TDateTime* sunDate = &sunDate_;
  *sunDate = env.Today();
  // Not before the start-up load has finished: a long load must not look like a silent room,
  // nor a report be made of a half-loaded year. The disk is watched from the start. The sun
  // times follow the date here too, for a recorder that runs without the main window.
  CCMCtrl->SetSecondHooks(
      [&env, store, sunDate, disk] {
        disk->Step();
        if (const TDateTime today = env.Today(); today != *sunDate) {
          UpdateSunTimes(env, *store);
          *sunDate = today;
        }
      },
      [alarm, reporter] {
        alarm->Evaluate();
        reporter->Check();
      });
}

void TRecorder::Start() {
  CCMCtrl->StartCycle();
  if (Web) StartWebPage();
}

void TRecorder::StartWebPage() {
  TWebEst est;
  if (!ReadWebEst(env_, est) || est.Use != 1) return;
  if (!IsWebKey(est.Key)) {
    est.Key = NewWebKey();
    WriteWebEst(env_, est);
  }
  QString message;
  if (!Web->Start(est, &message)) {
    webFailed_ = true;
    webLines_ = {message};
    return;
  }
  est.Port = Web->Port();
  webLines_ = WebPageUrls(est);
}

}  // namespace velk
