// SPDX-License-Identifier: MIT
// Delivers alarm messages and daily reports by e-mail (the mail thread), webhook, LINE
// (Messaging API push) and ntfy (QNetworkAccessManager) from the disk queue, one message per
// channel at a time and in order, with retries 30 s doubling up to one hour. Nothing here waits
// on the network: replies arrive as signals. Tokens and passwords never reach a log line.
#pragma once

#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_notice.h"
#include "alarms/alarm_settings.h"
#include "alarms/mail_worker.h"
#include "alarms/notify_queue.h"
#include "base/app_env.h"

namespace velk {

// A daily report as the notifier sends it: the long text by mail with the chart attached, the
// short text by LINE, ntfy and webhook, on the channels chosen for reports.
struct TReportMessage {
  std::string Subject;    // UTF-8: the mail's subject and ntfy's title
  std::string Text;       // the mail's text, UTF-8, lines ending in LF
  std::string ShortText;  // LINE, ntfy and webhook (cut to LINE's limit when longer)
  std::string Png;        // a PNG attached to the mail, or empty
  std::string PngName = "report.png";
};

// LINE's limit of one text message, in UTF-16 code units.
inline constexpr int kLineTextLimit = 5000;
// The text cut to at most `units` UTF-16 code units at a character boundary, "…" at the cut.
QString CutText(const QString& text, int units);

class TNotifier : public QObject {
  Q_OBJECT
 public:
  // `est` is read at every send, so changed settings apply to queued messages too. The queue
  // left in `folder` by an earlier run is taken up at once.
  TNotifier(const TAppEnv& env, const TNotifyEst& est, const QString& folder,
            QObject* parent = nullptr);
  ~TNotifier() override;

  // Queues one message for each channel that is set up and chosen for alarms.
  void Post(const TAlarmNotice& notice);
  // Queues the report on each channel that is set up and chosen for reports; false when there is
  // none.
  bool PostReport(const TReportMessage& report);
  // Sends the due message of each idle channel (also run by a timer every second).
  void Pump();
  // Every waiting message is due at once (after the settings changed or a test went through).
  void RetryNow();
  // Sends a test message by one channel at once, outside the queue; TestDone tells the result.
  void TestMail(const TNotifyEst& est);
  void TestWebhook(const TNotifyEst& est);
  void TestLine(const TNotifyEst& est);
  void TestNtfy(const TNotifyEst& est);

  int Pending() const { return static_cast<int>(messages_.size()); }
  // What keeps failing, one line per channel ("" when every channel works), for the screen.
  QString Trouble() const;
  // For tests: the first retry delay, the time a server may take, the pump's interval.
  void SetRetryBaseMs(qint64 ms) { retryBaseMs_ = ms; }
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  void SetPumpIntervalMs(int ms) { pump_.setInterval(ms); }

 signals:
  void Delivered(TNotifyChannel channel);
  void TestDone(TNotifyChannel channel, bool ok, const QString& text);
  // Trouble() changed.
  void TroubleChanged(const QString& text);

 private:
  struct TChannelState {
    bool Busy = false;
    bool RetryAfter =
        false;          // RetryNow came while a try was under way: its failure retries at once
    int Failures = 0;   // in a row
    QString LastError;  // the last one logged, so that a repeat is not logged again
  };
  struct THttpRequest {
    QString Url;
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    // LINE's answer 409 to a retry key it has already taken means the push went through.
    bool ConflictMeansSent = false;
  };

  static bool MailReady(const TNotifyEst& est);
  static bool ChannelReady(const TNotifyEst& est, TNotifyChannel channel);
  // Gives the message its id (one message per receiver for LINE) and adds it.
  void AddFor(TNotifyMessage message);
  void Add(TNotifyMessage message);
  TMailJob MakeMailJob(const TNotifyEst& est, const TNotifyMessage& m) const;
  THttpRequest MakeHttp(const TNotifyEst& est, const TNotifyMessage& m) const;
  void SendHttp(const THttpRequest& request, std::function<void(TSendResult, const QString&)> done);
  void Test(TNotifyChannel channel, const TNotifyEst& est, TNotifyMessage m);
  void Finish(TNotifyChannel channel, const QString& id, TSendResult result, const QString& error);
  void StoreWaiting();
  void SetTrouble();
  TNotifyMessage* Find(const QString& id);

  const TAppEnv& env_;
  const TNotifyEst& est_;
  TNotifyQueue queue_;
  std::vector<TNotifyMessage> messages_;  // waiting, oldest first (on disk unless !Stored)
  QNetworkAccessManager net_;
  std::unique_ptr<TMailThread> mail_;
  QTimer pump_;
  std::array<TChannelState, kNotifyChannelCount> channels_;
  bool diskFailed_ = false;  // a message waits in memory only
  QString trouble_;
  QString refused_;                   // the last message refused for good, until the next delivery
  QMap<QString, QString> refusedTo_;  // mail addresses the server refused, with the reason
  qint64 retryBaseMs_ = 30000;
  int timeoutMs_ = 30000;
};

}  // namespace velk
