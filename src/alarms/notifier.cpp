// SPDX-License-Identifier: MIT
#include "alarms/notifier.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "store/system_log.h"

namespace velk {
namespace {

const char kTestSubject[] = "【テスト】UECS-VELK 警報メールの試験送信";
const char kTestText[] = "UECS-VELK からの試験送信です。この通知が届けば警報も届きます。";

int UtcOffsetMinutes() {
  return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

QString ChannelName(TNotifyChannel c) {
  return c == TNotifyChannel::Mail ? QStringLiteral("メール") : QStringLiteral("Webhook");
}

}  // namespace

TNotifier::TNotifier(const TAppEnv& env, const TNotifyEst& est, const QString& folder,
                     QObject* parent)
    : QObject(parent),
      env_(env),
      est_(est),
      queue_(folder),
      mail_(std::make_unique<TMailThread>()) {
  messages_ = queue_.Load();
  connect(mail_->Worker(), &TMailWorker::Done, this,
          [this](const QString& id, bool ok, const QString& error) {
            if (id.isEmpty()) {
              emit TestDone(TNotifyChannel::Mail, ok, ok ? QStringLiteral("送信しました") : error);
              if (!ok) {
                WriteSystemLog(env_, ("Notify: テストメール送信失敗: " + error).toStdString());
              }
              return;
            }
            Finish(TNotifyChannel::Mail, id, ok, error);
          });
  pump_.setInterval(1000);
  connect(&pump_, &QTimer::timeout, this, &TNotifier::Pump);
  pump_.start();
  QTimer::singleShot(0, this, &TNotifier::Pump);
}

TNotifier::~TNotifier() = default;

bool TNotifier::MailReady(const TNotifyEst& est) {
  return !est.MailUrl.empty() && !SplitMailTo(est.MailTo).empty();
}

void TNotifier::Post(const TAlarmNotice& notice) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  auto add = [&](TNotifyChannel channel, const std::string& subject, const std::string& body) {
    TNotifyMessage m;
    m.Channel = channel;
    m.Subject = QByteArray::fromStdString(subject);
    m.Body = QByteArray::fromStdString(body);
    m.NextTry = now;
    if (!queue_.Enqueue(m)) {
      WriteSystemLog(env_,
                     ("Notify: 送信待ちファイルの書込失敗: " + queue_.Folder()).toStdString());
      return;
    }
    messages_.push_back(std::move(m));
  };
  if (MailReady(est_)) add(TNotifyChannel::Mail, notice.Subject, notice.Body);
  if (!est_.Webhook.empty()) add(TNotifyChannel::Webhook, {}, AlarmWebhookJson(notice));
  Pump();
}

TMailJob TNotifier::MakeMailJob(const TNotifyEst& est, const QString& id, const QByteArray& subject,
                                const QByteArray& body) const {
  TMailJob job;
  job.Id = id;
  job.Url = est.MailUrl;
  job.User = est.MailUser;
  job.Password = est.MailPassword;
  job.From = est.MailFrom.empty() ? est.MailUser : est.MailFrom;
  job.To = SplitMailTo(est.MailTo);
  const QString msgId = id.isEmpty() ? QString::number(QDateTime::currentMSecsSinceEpoch()) : id;
  job.Message = BuildMailMessage(job.From, job.To, subject.toStdString(), body.toStdString(),
                                 FormatMailDate(env_.Now(), UtcOffsetMinutes()),
                                 "<" + msgId.toStdString() + "@uecs-velk>");
  job.TimeoutMs = timeoutMs_;
  return job;
}

void TNotifier::SendWebhook(const QString& url, const QByteArray& json,
                            std::function<void(bool, const QString&)> done) {
  QNetworkRequest req{QUrl(url)};
  req.setHeader(QNetworkRequest::ContentTypeHeader,
                QStringLiteral("application/json; charset=utf-8"));
  // A server that takes the connection and never answers is given up after the timeout.
  req.setTransferTimeout(timeoutMs_);
  QNetworkReply* reply = net_.post(req, json);
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
      done(true, {});
      return;
    }
    // The error's name, never its text: Qt's texts may quote the address, which holds a token.
    QString why =
        status != 0
            ? QStringLiteral("HTTP %1").arg(status)
            : QString::fromLatin1(
                  QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
    done(false, why);
  });
}

void TNotifier::Pump() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Each channel delivers in the order of adding: only its oldest message may go.
  bool mailSeen = false;
  bool webhookSeen = false;
  for (const TNotifyMessage& m : messages_) {
    bool& seen = m.Channel == TNotifyChannel::Mail ? mailSeen : webhookSeen;
    if (seen) continue;
    seen = true;
    if (m.NextTry > now) continue;
    if (m.Channel == TNotifyChannel::Mail && !mailBusy_ && MailReady(est_)) {
      mailBusy_ = true;
      mail_->Post(MakeMailJob(est_, m.Id, m.Subject, m.Body));
    } else if (m.Channel == TNotifyChannel::Webhook && !webhookBusy_ && !est_.Webhook.empty()) {
      webhookBusy_ = true;
      const QString id = m.Id;
      SendWebhook(QString::fromStdString(est_.Webhook), m.Body,
                  [this, id](bool ok, const QString& error) {
                    Finish(TNotifyChannel::Webhook, id, ok, error);
                  });
    }
  }
}

TNotifyMessage* TNotifier::Find(const QString& id) {
  for (TNotifyMessage& m : messages_) {
    if (m.Id == id) return &m;
  }
  return nullptr;
}

void TNotifier::Finish(TNotifyChannel channel, const QString& id, bool ok, const QString& error) {
  (channel == TNotifyChannel::Mail ? mailBusy_ : webhookBusy_) = false;
  TNotifyMessage* m = Find(id);
  if (m && ok) {
    queue_.Remove(id);
    messages_.erase(messages_.begin() + (m - messages_.data()));
    emit Delivered(channel);
  } else if (m) {
    ++m->Attempts;
    const qint64 delay = NotifyRetryDelayMs(m->Attempts, retryBaseMs_);
    m->NextTry = QDateTime::currentMSecsSinceEpoch() + delay;
    queue_.Rewrite(*m);
    WriteSystemLog(env_, QStringLiteral("Notify: %1送信失敗: %2 (%3秒後に再送)")
                             .arg(ChannelName(channel), error)
                             .arg((delay + 999) / 1000)
                             .toStdString());
  }
  // The next one of the channel goes at once when due.
  QTimer::singleShot(0, this, &TNotifier::Pump);
}

void TNotifier::TestMail(const TNotifyEst& est) {
  if (!MailReady(est)) {
    emit TestDone(TNotifyChannel::Mail, false, QStringLiteral("送信先が設定されていません"));
    return;
  }
  mail_->Post(MakeMailJob(est, {}, kTestSubject, kTestText));
}

void TNotifier::TestWebhook(const TNotifyEst& est) {
  if (est.Webhook.empty()) {
    emit TestDone(TNotifyChannel::Webhook, false, QStringLiteral("URLが設定されていません"));
    return;
  }
  const std::string json = std::string("{\"state\":\"test\",\"text\":\"") + kTestText +
                           "\",\"content\":\"" + kTestText + "\"}";
  SendWebhook(QString::fromStdString(est.Webhook), QByteArray::fromStdString(json),
              [this](bool ok, const QString& error) {
                if (!ok) {
                  WriteSystemLog(env_, ("Notify: テストWebhook送信失敗: " + error).toStdString());
                }
                emit TestDone(TNotifyChannel::Webhook, ok,
                              ok ? QStringLiteral("送信しました") : error);
              });
}

}  // namespace velk
