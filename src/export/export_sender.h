// SPDX-License-Identifier: MIT
// Sends the export queue to the database on the event loop: batches of at most MaxBatchLines
// lines, up to InFlight of them on their way at once (the database's answer time, not the
// lines, limits a backfill), each removed from the queue only when the database acknowledges it
// (2xx) and every batch before it was acknowledged. A failure or
// a timeout retries after FirstRetryMs, doubling up to LongestRetryMs. A batch the database
// refuses as malformed (400 naming a line it could not parse) is halved until the offending line
// stands alone; that line goes to rejected.lp with one log line, and the rest goes on. A partial
// write (400 "partial write": points beyond the retention policy dropped) was taken apart from
// the dropped points: it counts as acknowledged, and the points dropped are logged in one line
// once the queue has emptied.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <string>

#include "base/app_env.h"
#include "export/export_queue.h"

namespace velk {

class TExportSender : public QObject {
  Q_OBJECT
 public:
  struct TOptions {
    int64_t MaxBatchLines = 5000;
    int InFlight = 4;
    int TimeoutMs = 30'000;
    int FirstRetryMs = 10'000;
    int LongestRetryMs = 300'000;
  };

  TExportSender(const TAppEnv& env, TExportQueue& queue, QObject* parent = nullptr);
  ~TExportSender() override;

  void SetOptions(const TOptions& options) { options_ = options; }
  // The write URL as the grower gives it ("precision=s" is added when it has no precision) and
  // the token for "Authorization: Token ...". An empty URL or `enabled` false stops sending.
  void SetTarget(const QString& url, const QString& token, bool enabled);
  // Lines were queued: sends them unless a batch is on its way or a retry is waiting.
  void Kick();
  // Drops a waiting retry and sends now.
  void RetryNow();

  bool Sending() const { return !flights_.empty(); }
  bool Waiting() const { return retry_.isActive(); }
  int NextRetryMs() const { return backoffMs_; }
  // The last failure in words while sending fails; empty once a batch went through.
  const QString& Failure() const { return failure_; }

  // A failure in words for the grower: an HTTP status (0 for none) or else a network error.
  static QString ErrorText(int status, QNetworkReply::NetworkError error);

  // Posts an empty body to a write URL; `done` gets whether the database answered 2xx and a text
  // for the grower.
  void TestConnection(const QString& url, const QString& token,
                      std::function<void(bool ok, const QString& text)> done);

  // The URL as sent: the given one with "precision=s".
  static QUrl WriteUrl(const QString& url);

 signals:
  // A batch was acknowledged or rejected, or a send failed: the waiting count changed or may.
  void QueueChanged();

 private:
  void SendNext();
  void Finished(QNetworkReply* reply);
  // Takes the answered batches off the front, in queue order.
  void Settle();
  // Forgets every batch on its way; their lines are sent again.
  void DropFlights();
  void Fail(int status, const QString& what);
  // Logs the points the database dropped since the last such line.
  void LogDropped();
  QNetworkRequest Request(const QUrl& url, const QByteArray& token) const;

  const TAppEnv& env_;
  TExportQueue& queue_;
  TOptions options_;
  QNetworkAccessManager nam_;
  QTimer retry_;
  QUrl url_;
  QByteArray token_;
  bool enabled_ = false;
  struct TFlight {
    TExportQueue::TBatch Batch;
    QNetworkReply* Reply = nullptr;
    int Status = -1;  // -1 while on its way; 0 when no HTTP answer came
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QByteArray Body;  // the first line of a refusal
  };
  std::deque<TFlight> flights_;
  int64_t limit_ = 0;  // lines of the next batch; below the maximum while a bad line is sought
  int backoffMs_ = 0;
  bool failing_ = false;  // the failure was logged; logged again only after a success
  QString failure_;
  int64_t dropped_ = 0;     // points dropped by partial writes, not yet logged
  std::string droppedWhy_;  // the database's first answer of them
};

}  // namespace velk
