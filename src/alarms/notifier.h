// SPDX-License-Identifier: MIT
// Delivers alarm messages by webhook (QNetworkAccessManager) and e-mail (the mail thread) from
// the disk queue, one message per channel at a time and in order, with retries 30 s doubling up
// to one hour. Nothing here waits on the network: replies arrive as signals.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "alarms/alarm_notice.h"
#include "alarms/alarm_settings.h"
#include "alarms/mail_worker.h"
#include "alarms/notify_queue.h"
#include "base/app_env.h"

namespace velk {

class TNotifier : public QObject {
  Q_OBJECT
 public:
  // `est` is read at every send, so changed settings apply to queued messages too. The queue
  // left in `folder` by an earlier run is taken up at once.
  TNotifier(const TAppEnv& env, const TNotifyEst& est, const QString& folder,
            QObject* parent = nullptr);
  ~TNotifier() override;

  // Queues one message for each channel that is set up.
  void Post(const TAlarmNotice& notice);
  // Sends the due message of each idle channel (also run by a timer every second).
  void Pump();
  // Sends a test message by one channel at once, outside the queue; TestDone tells the result.
  void TestMail(const TNotifyEst& est);
  void TestWebhook(const TNotifyEst& est);

  int Pending() const { return static_cast<int>(messages_.size()); }
  // For tests: the first retry delay, the time a server may take, the pump's interval.
  void SetRetryBaseMs(qint64 ms) { retryBaseMs_ = ms; }
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  void SetPumpIntervalMs(int ms) { pump_.setInterval(ms); }

 signals:
  void Delivered(TNotifyChannel channel);
  void TestDone(TNotifyChannel channel, bool ok, const QString& text);

 private:
  static bool MailReady(const TNotifyEst& est);
  TMailJob MakeMailJob(const TNotifyEst& est, const QString& id, const QByteArray& subject,
                       const QByteArray& body) const;
  void SendWebhook(const QString& url, const QByteArray& json,
                   std::function<void(bool, const QString&)> done);
  void Finish(TNotifyChannel channel, const QString& id, bool ok, const QString& error);
  TNotifyMessage* Find(const QString& id);

  const TAppEnv& env_;
  const TNotifyEst& est_;
  TNotifyQueue queue_;
  std::vector<TNotifyMessage> messages_;  // the queue's files, oldest first
  QNetworkAccessManager net_;
  std::unique_ptr<TMailThread> mail_;
  QTimer pump_;
  bool mailBusy_ = false;
  bool webhookBusy_ = false;
  qint64 retryBaseMs_ = 30000;
  int timeoutMs_ = 30000;
};

}  // namespace velk
