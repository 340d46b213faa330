// SPDX-License-Identifier: MIT
// The MQTT publishing of a monitoring instance: live values every interval, each closed record,
// each added event and each change of a room's alarms, and the Home Assistant discovery configs
// of the rooms in use. Records, events and alarm changes go through a queue on disk first, so an
// outage of the broker (or of the program) loses none of them; they leave it in order once the
// broker has acknowledged them. Live values are only sent while connected.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/live_value_table.h"
#include "alarms/alarm_rules.h"
#include "base/app_env.h"
#include "export/export_queue.h"
#include "mqtt/mqtt_client.h"
#include "mqtt/mqtt_est.h"
#include "mqtt/mqtt_messages.h"
#include "store/stores.h"

namespace velk {

class TMqttPublisher : public QObject {
  Q_OBJECT
 public:
  TMqttPublisher(const TAppEnv& env, const TStores& stores, const TLiveValueTable& table,
                 const TSystemSts& status, QObject* parent = nullptr);

  // The alarms whose changes are published, once the restored ones are in them. Until then
  // nothing goes to a room's alarm topic: what the broker holds stays rather than a "no alarm"
  // that may be false.
  void SetAlarmState(const TAlarmState* state);
  // Reads the settings, opens the queue and connects when publishing is on.
  void Start();
  const TMqttEst& Est() const { return est_; }
  // Writes the settings and publishes with them. False when the file could not be written.
  bool Apply(const TMqttEst& est);

  // The hooks of the acquisition, of AddEvent and of the alarm monitor.
  void RecordClosed(int slot, const TRecDat& record);
  void EventAdded(int slot, const TEventBase& event);
  void AlarmsChanged();

  // One round of live values (the interval's timer calls it while connected).
  void PublishLive();
  // Republishes the configs of rooms whose name, units, items or use changed; a room no longer
  // in use gets empty configs, which removes its entities.
  void UpdateDiscovery();

  // The client's backoff and the wait for a broker's answer (shorter in tests); used from the
  // next connection on.
  void SetTiming(int firstRetryMs, int longestRetryMs, int connectTimeoutMs);

  bool Connected() const { return connected_; }
  // Why the last attempt or session failed ("ユーザー名かパスワードが違います"); empty while
  // connected or not publishing.
  const QString& Trouble() const { return trouble_; }
  // The main window's status-bar notice: empty unless publishing is on and the broker cannot be
  // reached.
  QString StatusText() const;
  TExportQueue& Queue() { return queue_; }
  TMqttClient& Client() { return client_; }
  // Client settings for the broker of `est`; false (with a text for the grower) when its URL
  // does not read.
  static bool MakeTarget(const TMqttEst& est, TMqttTarget& target, QString* error);

  // The outage queue holds at most a day of records of five rooms, and as many events and
  // alarm changes; beyond it the oldest go.
  static constexpr int64_t kQueueLimit = 2 * 5 * 288;
  // Messages handed to the client at once.
  static constexpr int64_t kBatchLines = 100;

 signals:
  void QueueChanged();

 private:
  void Reconnect();
  void OnConnected(quint64 session);
  void OnConnectFailed(const QString& reason, bool refused);
  void OnLost(const QString& reason);
  void OnBatchDone(quint64 batch);
  void Enqueue(const TMqttMessage& message);
  void Kick();
  void PublishDiscovery(bool all);
  void RepeatAlarms();
  void LogTrouble(const std::string& what, const QString& reason, bool refusal);
  std::string AlarmKey(int slot) const;
  std::string Where() const;

  const TAppEnv& env_;
  const TStores& stores_;
  const TLiveValueTable& table_;
  const TSystemSts& status_;
  const TAlarmState* alarms_ = nullptr;
  TMqttEst est_;
  TMqttTarget timing_;
  TExportQueue queue_;
  TMqttClient client_;
  QTimer live_;
  bool connected_ = false;
  quint64 session_ = 0;
  uint64_t nextBatch_ = 0;
  uint64_t inflightId_ = 0;
  TExportQueue::TBatch inflight_;
  // What the broker holds of this run: the configs per room, the alarms' key per room.
  std::vector<TMqttMessage> discovery_[kRoomSlots];
  std::string alarmKey_[kRoomSlots];
  bool alarmsKnown_ = false;
  // The alarm states go again once per session, when the queue has been delivered (a broker
  // without persistence forgets retained messages when it restarts).
  bool alarmsRepeated_ = false;
  // One log line per outage and per kind of trouble.
  bool everConnected_ = false;
  bool downLogged_ = false;
  std::vector<std::string> troublesLogged_;
  QString trouble_;
  bool queueFailLogged_ = false;
  bool trimLogged_ = false;
};

}  // namespace velk
