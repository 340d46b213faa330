// SPDX-License-Identifier: MIT
#include "alarms/notifier.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>
#include <algorithm>

#include "base/json_text.h"
#include "store/system_log.h"

namespace velk {
namespace {

const char kTestSubject[] = "【テスト】UECS-VELK 通知の試験送信";
const char kTestText[] = "UECS-VELK からの試験送信です。この通知が届けば警報も届きます。";
// The ids of a test mail, which tell whether its connection was sure to be encrypted.
const QString kTestId = QStringLiteral("test");
const QString kTestTlsId = QStringLiteral("test-tls");

int UtcOffsetMinutes() {
  return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

QString ChannelName(TNotifyChannel c) {
  switch (c) {
    case TNotifyChannel::Mail:
      return QStringLiteral("メール");
    case TNotifyChannel::Webhook:
      return QStringLiteral("Webhook");
    case TNotifyChannel::Line:
      return QStringLiteral("LINE");
    default:
      return QStringLiteral("ntfy");
  }
}

// The bits of the choice of channels follow the order of the channels.
uint8_t ChannelBit(TNotifyChannel c) {
  return static_cast<uint8_t>(1u << static_cast<int>(c));
}
static_assert(kChannelMail == 1 && kChannelWebhook == 2 && kChannelLine == 4 && kChannelNtfy == 8);

QString NetworkError(QNetworkReply::NetworkError e) {
  switch (e) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("サーバーに接続できません");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("サーバー名が見つかりません");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("サーバーが時間内に応答しません");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("サーバーが接続を切りました");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("暗号化した接続ができません (証明書など)");
    case QNetworkReply::ProtocolUnknownError:
      return QStringLiteral("URLが正しくありません (http:// か https://)");
    default:
      return QStringLiteral("送信できません (通信エラー %1)").arg(static_cast<int>(e));
  }
}

QString HttpError(int status) {
  QString why;
  if (status == 401 || status == 403) {
    why = QStringLiteral(" トークンが正しくないか権限がありません");
  } else if (status == 404) {
    why = QStringLiteral(" URLが見つかりません");
  } else if (status == 429) {
    why = QStringLiteral(" 送信が多すぎます");
  } else if (status >= 500) {
    why = QStringLiteral(" サーバー側の障害");
  }
  return QStringLiteral("サーバーの応答 %1%2").arg(status).arg(why);
}

std::string ReportWebhookJson(const std::string& id, const std::string& state,
                              const std::string& text) {
  std::string out = "{";
  if (!id.empty()) {
    out += "\"id\":";
    AppendJsonString(out, id);
    out += ",";
  }
  out += "\"state\":";
  AppendJsonString(out, state);
  out += ",\"text\":";
  AppendJsonString(out, text);
  out += ",\"content\":";
  AppendJsonString(out, text);
  out += "}";
  return out;
}

}  // namespace

QString CutText(const QString& text, int units) {
  if (text.size() <= units) return text;
  qsizetype end = units - 1;  // room for "…"
  if (end > 0 && text.at(end).isLowSurrogate()) --end;
  return text.left(end) + QChar(0x2026);
}

TNotifier::TNotifier(const TAppEnv& env, const TNotifyEst& est, const QString& folder,
                     QObject* parent)
    : QObject(parent),
      env_(env),
      est_(est),
      queue_(env, folder),
      mail_(std::make_unique<TMailThread>()) {
  messages_ = queue_.Load();
  connect(mail_->Worker(), &TMailWorker::Done, this,
          [this](const QString& id, int result, const QString& error) {
            Finish(TNotifyChannel::Mail, id, static_cast<TSendResult>(result), error);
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

bool TNotifier::ChannelReady(const TNotifyEst& est, TNotifyChannel channel) {
  switch (channel) {
    case TNotifyChannel::Mail:
      return MailReady(est);
    case TNotifyChannel::Webhook:
      return !est.Webhook.empty();
    case TNotifyChannel::Line:
      return !est.LineToken.empty() && !SplitMailTo(est.LineTo).empty() && !est.LineUrl.empty();
    default:
      return !est.NtfyUrl.empty();
  }
}

void TNotifier::Add(TNotifyMessage m) {
  m.NextTry = QDateTime::currentMSecsSinceEpoch();
  m.Stored = queue_.Store(m);
  if (!m.Stored) {
    // Kept in memory and sent all the same; written as soon as the folder takes it again.
    if (!diskFailed_) {
      WriteSystemLog(env_, ("Notify: 送信待ちの通知をディスクに書けません (送信は続けます): " +
                            queue_.Folder())
                               .toStdString());
    }
    diskFailed_ = true;
    SetTrouble();
  }
  messages_.push_back(std::move(m));
}

void TNotifier::AddFor(TNotifyMessage m) {
  if (m.Channel == TNotifyChannel::Line || m.Channel == TNotifyChannel::Mail) {
    // One message per receiver, so that a retry repeats none that went through and an address
    // the server refuses keeps it from no other.
    const std::string& list = m.Channel == TNotifyChannel::Line ? est_.LineTo : est_.MailTo;
    for (const std::string& to : SplitMailTo(list)) {
      TNotifyMessage one = m;
      one.Id = queue_.NewId();
      one.To = QByteArray::fromStdString(to);
      Add(std::move(one));
    }
    return;
  }
  if (m.Id.isEmpty()) m.Id = queue_.NewId();
  if (m.Channel == TNotifyChannel::Webhook && m.Kind == TNotifyKind::Report) {
    m.Body = QByteArray::fromStdString(
        ReportWebhookJson(m.Id.toStdString(), "report", m.Body.toStdString()));
  }
  Add(std::move(m));
}

void TNotifier::Post(const TAlarmNotice& notice) {
  const uint8_t chosen = est_.AlarmChannels;
  for (int c = 0; c < kNotifyChannelCount; ++c) {
    const auto channel = static_cast<TNotifyChannel>(c);
    if (!(chosen & ChannelBit(channel)) || !ChannelReady(est_, channel)) continue;
    TNotifyMessage m;
    m.Channel = channel;
    m.Kind = TNotifyKind::Alarm;
    m.Subject = QByteArray::fromStdString(notice.Subject);
    switch (channel) {
      case TNotifyChannel::Mail:
        m.Body = QByteArray::fromStdString(notice.Body);
        break;
      case TNotifyChannel::Webhook: {
        // The id in the JSON is the message's own, given here ahead of AddFor.
        TAlarmNotice withId = notice;
        m.Id = queue_.NewId();
        withId.Id = m.Id.toStdString();
        m.Body = QByteArray::fromStdString(AlarmWebhookJson(withId));
        break;
      }
      default:
        m.Body = QByteArray::fromStdString(AlarmShortText(notice));
        m.Priority = notice.State == "raised" ? "high" : "default";
        m.Tags = notice.State == "cleared" ? "white_check_mark" : "warning";
        break;
    }
    AddFor(std::move(m));
  }
  Pump();
}

bool TNotifier::PostReport(const TReportMessage& report) {
  const uint8_t chosen = est_.ReportChannels;
  bool any = false;
  for (int c = 0; c < kNotifyChannelCount; ++c) {
    const auto channel = static_cast<TNotifyChannel>(c);
    if (!(chosen & ChannelBit(channel)) || !ChannelReady(est_, channel)) continue;
    TNotifyMessage m;
    m.Channel = channel;
    m.Kind = TNotifyKind::Report;
    m.Subject = QByteArray::fromStdString(report.Subject);
    if (channel == TNotifyChannel::Mail) {
      m.Body = QByteArray::fromStdString(report.Text);
      m.Attachment = QByteArray::fromStdString(report.Png);
      m.AttachmentName = QString::fromStdString(report.PngName);
    } else if (channel == TNotifyChannel::Webhook) {
      m.Body = QByteArray::fromStdString(report.ShortText);
    } else {
      m.Body = QByteArray::fromStdString(report.ShortText);
      m.Priority = "default";
      m.Tags = "bar_chart";
    }
    AddFor(std::move(m));
    any = true;
  }
  Pump();
  return any;
}

TMailJob TNotifier::MakeMailJob(const TNotifyEst& est, const TNotifyMessage& m) const {
  TMailJob job;
  job.Id = m.Id;
  job.Url = est.MailUrl;
  job.User = est.MailUser;
  job.Password = est.MailPassword;
  // The user name stands in for the sender only when it is an address itself.
  job.From = !est.MailFrom.empty() ? est.MailFrom
                                   : (IsMailAddress(est.MailUser) ? est.MailUser : std::string());
  // A message queued before messages went one per receiver goes to every address.
  job.To = m.To.isEmpty() ? SplitMailTo(est.MailTo) : std::vector<std::string>{m.To.toStdString()};
  // The id stays the same for every try, so a receiver can drop a repeat.
  const std::string msgId = "<" + m.Id.toStdString() + "@uecs-velk>";
  TMailAttachment attachment;
  if (!m.Attachment.isEmpty()) {
    attachment.Name = m.AttachmentName.isEmpty() ? "report.png" : m.AttachmentName.toStdString();
    attachment.ContentType = "image/png";
    attachment.Data = m.Attachment.toStdString();
  }
  job.Message = BuildMailMessage(job.From, job.To, m.Subject.toStdString(), m.Body.toStdString(),
                                 FormatMailDate(env_.Now(), UtcOffsetMinutes()), msgId,
                                 m.Attachment.isEmpty() ? nullptr : &attachment);
  job.TimeoutMs = timeoutMs_;
  return job;
}

TNotifier::THttpRequest TNotifier::MakeHttp(const TNotifyEst& est, const TNotifyMessage& m) const {
  THttpRequest r;
  switch (m.Channel) {
    case TNotifyChannel::Webhook:
      r.Url = QString::fromStdString(est.Webhook);
      r.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
      r.Body = m.Body;
      break;
    case TNotifyChannel::Line: {
      r.Url = QString::fromStdString(est.LineUrl);
      r.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
      r.Headers.emplace_back("Authorization", "Bearer " + QByteArray::fromStdString(est.LineToken));
      // The same id for every try: LINE drops a repeated push with the same retry key.
      r.Headers.emplace_back(
          "X-Line-Retry-Key",
          QUuid::createUuidV5(QUuid(), m.Id).toString(QUuid::WithoutBraces).toLatin1());
      r.ConflictMeansSent = true;
      QJsonArray messages;
      messages.append(QJsonObject{
          {QStringLiteral("type"), QStringLiteral("text")},
          {QStringLiteral("text"), CutText(QString::fromUtf8(m.Body), kLineTextLimit)}});
      QJsonObject o;
      o.insert(QStringLiteral("to"), QString::fromUtf8(m.To));
      o.insert(QStringLiteral("messages"), messages);
      r.Body = QJsonDocument(o).toJson(QJsonDocument::Compact);
      break;
    }
    default:
      r.Url = QString::fromStdString(est.NtfyUrl);
      if (!est.NtfyToken.empty()) {
        r.Headers.emplace_back("Authorization",
                               "Bearer " + QByteArray::fromStdString(est.NtfyToken));
      }
      r.Headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
      // Header values in UTF-8 as RFC 2047 words, which ntfy decodes.
      r.Headers.emplace_back(
          "Title",
          QByteArray::fromStdString(EncodeMailHeader(m.Subject.toStdString())).replace("\r\n", ""));
      r.Headers.emplace_back("Priority", m.Priority.isEmpty() ? QByteArray("default") : m.Priority);
      if (!m.Tags.isEmpty()) r.Headers.emplace_back("Tags", m.Tags);
      r.Body = CutText(QString::fromUtf8(m.Body), 4096).toUtf8();
      break;
  }
  return r;
}

void TNotifier::SendHttp(const THttpRequest& request,
                         std::function<void(TSendResult, const QString&)> done) {
  QNetworkRequest req{QUrl(request.Url)};
  for (const auto& [name, value] : request.Headers) req.setRawHeader(name, value);
  // A server that takes the connection and never answers is given up after the timeout.
  req.setTransferTimeout(timeoutMs_);
  QNetworkReply* reply = net_.post(req, request.Body);
  connect(reply, &QNetworkReply::finished, this,
          [reply, conflictMeansSent = request.ConflictMeansSent, done = std::move(done)] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A try that timed out may still have reached the server; its repeat then gets 409.
            if ((reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) ||
                (conflictMeansSent && status == 409)) {
              done(TSendResult::Sent, {});
              return;
            }
            // Our own words, never Qt's text: it may quote the address, which can hold a token. A
            // request the server calls malformed or too large cannot succeed later: it is set
            // aside.
            if (status != 0) {
              done(status == 400 || status == 413 ? TSendResult::Refused : TSendResult::Failed,
                   HttpError(status));
              return;
            }
            done(TSendResult::Failed, NetworkError(reply->error()));
          });
}

void TNotifier::StoreWaiting() {
  if (!diskFailed_) return;
  bool all = true;
  bool wrote = false;
  for (TNotifyMessage& m : messages_) {
    if (!m.Stored) {
      m.Stored = queue_.Store(m);
      wrote = wrote || m.Stored;
    }
    all = all && m.Stored;
  }
  if (all) {
    // Also when every waiting message went out meanwhile: nothing is held in memory alone.
    diskFailed_ = false;
    if (wrote) WriteSystemLog(env_, "Notify: 送信待ちの通知をディスクに書きました");
    SetTrouble();
  }
}

void TNotifier::Pump() {
  StoreWaiting();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Each channel delivers in the order of adding: only its oldest message may go.
  bool seen[kNotifyChannelCount] = {};
  for (const TNotifyMessage& m : messages_) {
    const int c = static_cast<int>(m.Channel);
    if (seen[c]) continue;
    seen[c] = true;
    if (m.NextTry > now || channels_[c].Busy || !ChannelReady(est_, m.Channel)) continue;
    channels_[c].Busy = true;
    if (m.Channel == TNotifyChannel::Mail) {
      mail_->Post(MakeMailJob(est_, m));
      continue;
    }
    const QString id = m.Id;
    const TNotifyChannel channel = m.Channel;
    SendHttp(MakeHttp(est_, m), [this, channel, id](TSendResult result, const QString& error) {
      Finish(channel, id, result, error);
    });
  }
}

void TNotifier::RetryNow() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  for (TNotifyMessage& m : messages_) m.NextTry = std::min(m.NextTry, now);
  // A try under way used the settings before the change.
  for (TChannelState& c : channels_) c.RetryAfter = c.Busy;
  SetTrouble();  // an address taken out of the settings is no longer named
  Pump();
}

TNotifyMessage* TNotifier::Find(const QString& id) {
  for (TNotifyMessage& m : messages_) {
    if (m.Id == id) return &m;
  }
  return nullptr;
}

void TNotifier::Finish(TNotifyChannel channel, const QString& id, TSendResult result,
                       const QString& error) {
  if (id.isEmpty() || id == kTestId || id == kTestTlsId) {  // a test from the dialog
    const bool ok = result == TSendResult::Sent;
    QString text = ok ? QStringLiteral("送信しました") : error;
    // Judged from the settings tested, not the saved ones.
    if (ok && id == kTestTlsId) text += QStringLiteral(" (暗号化した接続で)");
    if (!ok) {
      WriteSystemLog(env_, QStringLiteral("Notify: %1の試験送信失敗: %2")
                               .arg(ChannelName(channel), error)
                               .toStdString());
    }
    emit TestDone(channel, ok, text);
    // A channel that works again takes its waiting messages at once.
    if (ok) QTimer::singleShot(0, this, &TNotifier::RetryNow);
    return;
  }
  TChannelState& state = channels_[static_cast<int>(channel)];
  state.Busy = false;
  const bool retryAfter = state.RetryAfter;
  state.RetryAfter = false;
  TNotifyMessage* m = Find(id);
  if (m && result == TSendResult::Sent) {
    if (m->Stored) queue_.Remove(id);
    if (channel == TNotifyChannel::Mail) refusedTo_.remove(QString::fromUtf8(m->To));
    messages_.erase(messages_.begin() + (m - messages_.data()));
    if (state.Failures > 0) {
      WriteSystemLog(
          env_,
          QStringLiteral("Notify: %1送信が回復しました").arg(ChannelName(channel)).toStdString());
    }
    state.Failures = 0;
    state.LastError.clear();
    refused_.clear();
    SetTrouble();
    emit Delivered(channel);
  } else if (m && result == TSendResult::Refused) {
    // Set aside with one line, so that the next message of the channel can go.
    if (m->Stored) queue_.SetAside(id);
    const QString address = channel == TNotifyChannel::Mail ? QString::fromUtf8(m->To) : QString();
    messages_.erase(messages_.begin() + (m - messages_.data()));
    if (address.isEmpty()) {
      refused_ = QStringLiteral("%1の通知1件がサーバーに断られました: %2")
                     .arg(ChannelName(channel), error);
      WriteSystemLog(env_, QStringLiteral("Notify: %1送信拒否のため送信をやめました: %2 (%3)")
                               .arg(ChannelName(channel), error, id)
                               .toStdString());
    } else if (!refusedTo_.contains(address)) {
      // Named once; the other addresses keep getting their copies.
      refusedTo_.insert(address, error);
      WriteSystemLog(
          env_,
          QStringLiteral("Notify: メール送信拒否 (宛先 %1): %2").arg(address, error).toStdString());
    }
    SetTrouble();
  } else if (m) {
    ++m->Attempts;
    ++state.Failures;
    const qint64 delay = retryAfter ? 0 : NotifyRetryDelayMs(m->Attempts, retryBaseMs_);
    m->NextTry = QDateTime::currentMSecsSinceEpoch() + delay;
    // A failed rewrite leaves the earlier file, whose older time only makes a restart try sooner.
    if (m->Stored) queue_.Store(*m);
    // One line per kind of failure: a channel that stays down does not fill the log.
    if (error != state.LastError) {
      WriteSystemLog(env_, QStringLiteral("Notify: %1送信失敗: %2 (再送します)")
                               .arg(ChannelName(channel), error)
                               .toStdString());
      state.LastError = error;
    }
    SetTrouble();
  }
  // The next one of the channel goes at once when due.
  QTimer::singleShot(0, this, &TNotifier::Pump);
}

QString TNotifier::Trouble() const {
  QStringList lines;
  if (diskFailed_) {
    lines << QStringLiteral("通知: 送信待ちをディスクに書けません (送信は続けます)");
  }
  for (int c = 0; c < kNotifyChannelCount; ++c) {
    // Shown from the second failure in a row: a single one is often a passing hiccup.
    if (channels_[c].Failures >= 2) {
      lines << QStringLiteral("通知: %1が届きません: %2 (再送を続けます)")
                   .arg(ChannelName(static_cast<TNotifyChannel>(c)), channels_[c].LastError);
    }
  }
  if (!refused_.isEmpty()) lines << QStringLiteral("通知: ") + refused_;
  // Until the address is mended or taken out of the settings.
  const std::vector<std::string> mailTo = SplitMailTo(est_.MailTo);
  for (auto it = refusedTo_.cbegin(); it != refusedTo_.cend(); ++it) {
    if (std::find(mailTo.begin(), mailTo.end(), it.key().toStdString()) == mailTo.end()) continue;
    lines << QStringLiteral(
                 "通知: メールの宛先 %1 はサーバーに断られました: %2 (ほかの宛先には送ります)")
                 .arg(it.key(), it.value());
  }
  return lines.join(QLatin1Char('\n'));
}

void TNotifier::SetTrouble() {
  const QString now = Trouble();
  if (now == trouble_) return;
  trouble_ = now;
  emit TroubleChanged(trouble_);
}

void TNotifier::Test(TNotifyChannel channel, const TNotifyEst& est, TNotifyMessage m) {
  if (!ChannelReady(est, channel)) {
    emit TestDone(channel, false, QStringLiteral("設定が足りません"));
    return;
  }
  m.Channel = channel;
  m.Subject = kTestSubject;
  m.Priority = "default";
  m.Tags = "test_tube";
  if (channel == TNotifyChannel::Mail) {
    m.Body = kTestText;
    TMailJob job = MakeMailJob(est, m);
    job.Id = MailUsesTls(job) ? kTestTlsId : kTestId;
    mail_->Post(std::move(job));
    return;
  }
  if (channel == TNotifyChannel::Webhook) {
    m.Body = QByteArray::fromStdString(ReportWebhookJson(m.Id.toStdString(), "test", kTestText));
  } else {
    m.Body = kTestText;
  }
  SendHttp(MakeHttp(est, m), [this, channel](TSendResult result, const QString& error) {
    Finish(channel, {}, result, error);
  });
}

void TNotifier::TestMail(const TNotifyEst& est) {
  TNotifyMessage m;
  m.Id = QStringLiteral("test-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  Test(TNotifyChannel::Mail, est, m);
}

void TNotifier::TestWebhook(const TNotifyEst& est) {
  TNotifyMessage m;
  m.Id = QStringLiteral("test-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  Test(TNotifyChannel::Webhook, est, m);
}

void TNotifier::TestLine(const TNotifyEst& est) {
  // Every receiver gets the test, one push each.
  for (const std::string& to : SplitMailTo(est.LineTo)) {
    TNotifyMessage m;
    m.Id = QStringLiteral("test-") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
           QString::fromStdString(to);
    m.To = QByteArray::fromStdString(to);
    Test(TNotifyChannel::Line, est, m);
  }
  if (SplitMailTo(est.LineTo).empty()) Test(TNotifyChannel::Line, est, {});
}

void TNotifier::TestNtfy(const TNotifyEst& est) {
  TNotifyMessage m;
  m.Id = QStringLiteral("test-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  Test(TNotifyChannel::Ntfy, est, m);
}

}  // namespace velk
