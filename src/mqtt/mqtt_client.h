// SPDX-License-Identifier: MIT
// The connection to the MQTT broker. Every call into the library runs in a worker thread of its
// own (its name look-up and TCP connect may block); the event loop only posts to it and gets
// queued signals back, so a broker that is down or hangs never stops the acquisition's ticks.
// Reconnects with backoff; the status topic says "online" (retained) once connected, "offline"
// as the last will and when the session ends cleanly.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mqtt/mqtt_messages.h"

class QThread;

namespace velk {

class TMqttWorker;

struct TMqttTarget {
  std::string Host;
  int Port = 1883;
  bool Tls = false;
  std::string User;
  std::string Password;
  std::string CaFile;  // empty: the system's certificates
  std::string ClientId;
  std::string StatusTopic;
  int KeepAliveSeconds = 30;
  // A broker that accepted the connection but did not answer within this is given up on.
  int ConnectTimeoutMs = 10'000;
  int FirstRetryMs = 1000;
  int LongestRetryMs = 60'000;
};

class TMqttClient : public QObject {
  Q_OBJECT
 public:
  explicit TMqttClient(QObject* parent = nullptr);
  // Ends the session cleanly ("offline"), waiting at most a few seconds for the worker.
  ~TMqttClient() override;

  // Ends the current session and starts one with `target` (none when its host is empty).
  void SetTarget(const TMqttTarget& target);
  // Hands messages to the session `session` (the number Connected gave); the worker drops them
  // when that session has ended. With `batch` not 0, BatchDone(batch) follows once the broker
  // has acknowledged every message of QoS 1 or 2 among them.
  void Publish(uint64_t session, std::vector<TMqttMessage> messages, uint64_t batch);

  // A one-off connection: `done` gets whether the broker took it and a text for the grower.
  static void TestConnection(const TMqttTarget& target, QObject* context,
                             std::function<void(bool ok, const QString& text)> done);

 signals:
  void Connected(quint64 session);
  // An attempt failed; `refused` when the broker answered with a refusal (such as a wrong
  // password) rather than not being reachable.
  void ConnectFailed(const QString& reason, bool refused);
  void Lost(const QString& reason);
  void BatchDone(quint64 batch);
  // A message the broker can never take (too long, or a topic it refuses): it is skipped.
  void Rejected(const QString& topic, const QString& reason);

 private:
  QThread* thread_;
  TMqttWorker* worker_;
};

}  // namespace velk
