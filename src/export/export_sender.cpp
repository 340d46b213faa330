// SPDX-License-Identifier: MIT
#include "export/export_sender.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>

#include "store/system_log.h"

namespace velk {
namespace {

// Where a message may name the database: scheme, host and port only, never the query (which
// may hold a password) nor the token.
std::string Where(const QUrl& url) {
  return url
      .adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemovePath | QUrl::RemoveFragment)
      .toString()
      .toStdString();
}

std::string FirstLine(const QByteArray& body) {
  QByteArray line = body.left(body.indexOf('\n')).left(300);
  return line.toStdString();
}

// A refusal that names a line the database could not parse: the batch is split to find it.
bool NamesMalformedLine(const QByteArray& body) {
  return body.contains("unable to parse") || body.contains("cannot parse");
}

// The number of points a partial write dropped ("dropped=N"), or -1 when the answer is no
// partial write.
int64_t DroppedPoints(const QByteArray& body) {
  if (!body.contains("partial write") || NamesMalformedLine(body)) return -1;
  const qsizetype at = body.lastIndexOf("dropped=");
  if (at < 0) return 0;
  int64_t n = 0;
  for (qsizetype i = at + 8; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i)
    n = n * 10 + (body[i] - '0');
  return n;
}

}  // namespace

TExportSender::TExportSender(const TAppEnv& env, TExportQueue& queue, QObject* parent)
    : QObject(parent), env_(env), queue_(queue) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { SendNext(); });
  limit_ = options_.MaxBatchLines;
}

TExportSender::~TExportSender() {
  DropFlights();
  LogDropped();
}

QString TExportSender::ErrorText(int status, QNetworkReply::NetworkError error) {
  if (status != 0) {
    QString words;
    if (status == 401) {
      words = QStringLiteral("認証に失敗しました。トークンを確かめてください");
    } else if (status == 403) {
      words = QStringLiteral("書込みが許可されていません");
    } else if (status == 404) {
      words = QStringLiteral("データベースが見つかりません");
    } else if (status == 413) {
      words = QStringLiteral("送信データが大きすぎます");
    } else if (status >= 500) {
      words = QStringLiteral("データベース側のエラーです");
    } else {
      words = QStringLiteral("データベースが受け付けませんでした");
    }
    return QStringLiteral("HTTP %1：%2").arg(status).arg(words);
  }
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("接続を拒否されました。データベースが動いているか確かめてください");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("データベースが接続を切りました");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("送信先のホストが見つかりません");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("データベースから応答がありません");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("暗号化接続に失敗しました");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
      return QStringLiteral("ネットワークに接続できません");
    default:
      return QStringLiteral("通信できません");
  }
}

void TExportSender::LogDropped() {
  if (dropped_ == 0) return;
  WriteSystemLog(env_, "Export: データベースが " + std::to_string(dropped_) +
                           " 点を破棄しました（残りは保存済み）: " + droppedWhy_);
  dropped_ = 0;
  droppedWhy_.clear();
}

void TExportSender::DropFlights() {
  for (TFlight& f : flights_) {
    if (f.Reply == nullptr) continue;
    f.Reply->disconnect(this);
    if (f.Reply->isRunning()) f.Reply->abort();
    f.Reply->deleteLater();
  }
  flights_.clear();
}

QUrl TExportSender::WriteUrl(const QString& url) {
  QUrl u(url.trimmed());
  QUrlQuery q(u);
  if (!q.hasQueryItem(QStringLiteral("precision"))) {
    q.addQueryItem(QStringLiteral("precision"), QStringLiteral("s"));
    u.setQuery(q);
  }
  return u;
}

void TExportSender::SetTarget(const QString& url, const QString& token, bool enabled) {
  const QUrl before = url_;
  const bool wasEnabled = enabled_;
  url_ = WriteUrl(url);
  token_ = token.trimmed().toUtf8();
  enabled_ = enabled && url_.isValid() && !url.trimmed().isEmpty();
  limit_ = options_.MaxBatchLines;
  backoffMs_ = 0;
  // The same database saved again during an outage (OK in the dialog) goes on with the outage:
  // no second failure line, and the recovery is still logged.
  if (!enabled_ || !wasEnabled || url_ != before) {
    failing_ = false;
    failure_.clear();
  }
  retry_.stop();
  if (enabled_) Kick();
}

void TExportSender::Kick() {
  if (!enabled_ || retry_.isActive()) return;
  if (queue_.Waiting() == 0) return;
  // Out of the caller's step: the closing or the button returns at once.
  QTimer::singleShot(0, this, [this] {
    if (!retry_.isActive()) SendNext();
  });
}

void TExportSender::RetryNow() {
  retry_.stop();
  Kick();
}

QNetworkRequest TExportSender::Request(const QUrl& url, const QByteArray& token) const {
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Token " + token);
  req.setTransferTimeout(options_.TimeoutMs);
  return req;
}

void TExportSender::SendNext() {
  if (!enabled_ || retry_.isActive()) return;
  limit_ = std::clamp<int64_t>(limit_, 1, options_.MaxBatchLines);
  // One batch at a time while a refused line is sought.
  const size_t most =
      limit_ < options_.MaxBatchLines ? 1 : static_cast<size_t>(std::max(1, options_.InFlight));
  while (flights_.size() < most) {
    const uint64_t from = flights_.empty() ? queue_.Peek(0).Begin : flights_.back().Batch.End;
    TFlight f;
    f.Batch = queue_.PeekFrom(from, limit_);
    if (f.Batch.Lines == 0) return;
    f.Reply = nam_.post(Request(url_, token_), QByteArray::fromStdString(f.Batch.Text));
    QNetworkReply* reply = f.Reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
    flights_.push_back(std::move(f));
  }
}

void TExportSender::Finished(QNetworkReply* reply) {
  reply->deleteLater();
  for (TFlight& f : flights_) {
    if (f.Reply != reply) continue;
    f.Reply = nullptr;
    f.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.Error = reply->error();
    if (f.Status == 400) f.Body = reply->readAll().left(4096);
    Settle();
    return;
  }
}

void TExportSender::Settle() {
  bool moved = false;
  while (!flights_.empty() && flights_.front().Status >= 0) {
    TFlight f = std::move(flights_.front());
    flights_.pop_front();
    const int64_t dropped = f.Status == 400 ? DroppedPoints(f.Body) : -1;
    if ((f.Status >= 200 && f.Status < 300) || dropped >= 0) {
      // A partial write took every point but those it names as dropped.
      // Logged once the queue is empty: one line for the run, not one per room or month.
      if (dropped > 0) {
        if (dropped_ == 0) droppedWhy_ = FirstLine(f.Body);
        dropped_ += dropped;
      }
      if (!queue_.Acknowledge(f.Batch)) {
        DropFlights();
        Fail(0, QStringLiteral("キューの更新失敗"));
        return;
      }
      if (failing_) WriteSystemLog(env_, "Export: 送信再開: " + Where(url_));
      failing_ = false;
      failure_.clear();
      backoffMs_ = 0;
      // Back to full batches once the part that held a bad line has gone through.
      limit_ = options_.MaxBatchLines;
      moved = true;
      continue;
    }
    // Whatever follows a batch that did not go through is sent again after it.
    DropFlights();
    if (f.Status == 400 && NamesMalformedLine(f.Body)) {
      if (f.Batch.Lines > 1) {
        limit_ = f.Batch.Lines / 2;
      } else {
        if (!queue_.Reject(f.Batch)) {
          Fail(0, QStringLiteral("rejected.lp への書込失敗"));
          return;
        }
        WriteSystemLog(
            env_, "Export: データベースが拒否した1行を rejected.lp へ移動: " + FirstLine(f.Body));
        limit_ = options_.MaxBatchLines;
        moved = true;
      }
      break;
    }
    Fail(f.Status, ErrorText(f.Status, f.Error));
    return;
  }
  if (queue_.Waiting() == 0) LogDropped();
  if (moved) emit QueueChanged();
  QTimer::singleShot(0, this, [this] { SendNext(); });
}

void TExportSender::Fail(int status, const QString& what) {
  backoffMs_ =
      backoffMs_ == 0 ? options_.FirstRetryMs : std::min(backoffMs_ * 2, options_.LongestRetryMs);
  if (!failing_) {
    // One line per outage, not one per retry.
    std::string text = "Export: 送信失敗: " + Where(url_);
    if (!what.isEmpty()) text += " (" + what.toStdString() + ")";
    if (status != 0 && !what.startsWith(QStringLiteral("HTTP")))
      text += " HTTP " + std::to_string(status);
    WriteSystemLog(env_, text);
    failing_ = true;
  }
  failure_ = what;
  retry_.start(backoffMs_);
  emit QueueChanged();
}

void TExportSender::TestConnection(const QString& url, const QString& token,
                                   std::function<void(bool ok, const QString& text)> done) {
  const QUrl u = WriteUrl(url);
  if (url.trimmed().isEmpty() || !u.isValid() || u.host().isEmpty()) {
    done(false, QStringLiteral("URLが正しくありません"));
    return;
  }
  QNetworkReply* reply = nam_.post(Request(u, token.trimmed().toUtf8()), QByteArray());
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
      done(true, QStringLiteral("接続できました (HTTP %1)").arg(status));
    } else if (status != 0) {
      done(false, QStringLiteral("接続できません (HTTP %1): %2")
                      .arg(status)
                      .arg(QString::fromUtf8(reply->readAll().left(200))));
    } else {
      done(false, QStringLiteral("接続できません (%1)").arg(ErrorText(0, reply->error())));
    }
  });
}

}  // namespace velk
