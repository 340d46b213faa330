// SPDX-License-Identifier: MIT
// The recorder: the acquisition cycle with its monitor window, the alarms and their channels, the
// disk watch, the daily report, the web page, the export and MQTT, created and wired once. The
// desktop program builds its windows over it; the service runs it without them.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

class TCCMCtrlForm;
class TAlarmMonitor;
class TNotifier;
class TDiskMonitor;
class TReporter;
class TWebServer;
class TExporter;
class TMqttPublisher;

class TRecorder {
 public:
  // The settings must have been read (ReadAllEst) before. Every part is a child of `owner`, or of
  // a hidden widget of the recorder's own when `owner` is null. In a history-only instance only
  // the monitor window and the alarm monitor (for its band) exist; the rest stays null.
  TRecorder(const TAppEnv& env, TStores& stores, QWidget* owner);
  ~TRecorder();
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;

  // Starts the acquisition cycle (the start-up load comes first) and the web page when its
  // settings say so.
  void Start();
  // Starts the web page when its settings say so, making its key on the first start.
  void StartWebPage();
  // What the web page's start said: its addresses (the last for this PC, each with the key), or the
  // one line why it did not start; empty when the page is off.
  const QStringList& WebLines() const { return webLines_; }
  bool WebFailed() const { return webFailed_; }

  TCCMCtrlForm* CCMCtrl = nullptr;
  TAlarmMonitor* Alarm = nullptr;
  TNotifier* Notifier = nullptr;
  TDiskMonitor* Disk = nullptr;
  TReporter* Reporter = nullptr;
  TWebServer* Web = nullptr;
  TExporter* Exporter = nullptr;
  TMqttPublisher* Mqtt = nullptr;

 private:
  void WireAlarms(TStores& stores);

  const TAppEnv& env_;
  std::unique_ptr<QWidget> ownOwner_;
  TDateTime sunDate_ = 0;  // the date the sun times were last worked out for
  QStringList webLines_;
  bool webFailed_ = false;
};

}  // namespace velk
