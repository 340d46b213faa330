// SPDX-License-Identifier: MIT
// Delivery against real servers on 127.0.0.1, started and stopped here: an HTTP server in the
// test that answers or hangs, and Debian's aiosmtpd writing received mail into a folder. A server
// that takes the connection and never answers must not stall the event loop, and the message
// goes out exactly once when it comes back, also after a restart of the sender.
#include "alarms/notifier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

quint16 FreePort() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  return s.serverPort();
}

// A web server that takes whole requests and, unless told to hang, answers 200.
class THttpSink : public QTcpServer {
 public:
  bool Hang = false;
  QList<QByteArray> Bodies;  // of the answered requests

  THttpSink() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        auto* buffer = new QByteArray;
        connect(s, &QObject::destroyed, [buffer] { delete buffer; });
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          const int head = buffer->indexOf("\r\n\r\n");
          if (head < 0) return;
          const QRegularExpression lenRe(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
          const auto m = lenRe.match(QString::fromLatin1(buffer->left(head)));
          const int length = m.hasMatch() ? m.captured(1).toInt() : 0;
          if (buffer->size() < head + 4 + length) return;
          if (Hang) return;  // taken, never answered
          Bodies << buffer->mid(head + 4, length);
          s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          s->disconnectFromHost();
        });
      }
    });
  }
};

// Measures the longest pause of the event loop while it lives.
// A sender that waited for a hanging server on the event loop would stop it for a whole timeout
// per try; the hang tests tell that apart from a busy machine's pauses by half of it.
constexpr int kHangTimeoutMs = 2000;

class TTickWatch : public QObject {
 public:
  TTickWatch() {
    clock_.start();
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this,
            [this] { longest_ = std::max(longest_, clock_.restart()); });
    timer_.start();
  }
  qint64 Longest() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

TAlarmNotice SampleNotice() {
  TRoomEst room;
  SetDefaultRoomEst(1, room);
  TAlarmChange c{};
  c.Slot = 1;
  c.Item = 1;
  c.Kind = kAlarmRaised;
  c.Side = kSideLower;
  c.Event = 1;
  c.Value = 3.2;
  c.Limit = 5;
  c.Since = EncodeDateTime(2026, 12, 11, 2, 41, 0);
  c.Time = c.Since + kMinute;
  TRecDat live{};
  live.Item[1] = {1, 3.2f, 3.2f, 3.2f};
  return MakeAlarmNotice(c, room, live, 9 * 60);
}

}  // namespace

class NotifierTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<QTemporaryDir> queueDir_;
  TNotifyEst est_;
  std::unique_ptr<QProcess> smtp_;
  QString mailDir_;

  std::unique_ptr<TNotifier> MakeNotifier() {
    auto n = std::make_unique<TNotifier>(t_->env, est_, queueDir_->path());
    n->SetRetryBaseMs(200);
    n->SetTimeoutMs(400);
    n->SetPumpIntervalMs(50);
    return n;
  }
  int Queued() const {
    return static_cast<int>(QDir(queueDir_->path()).entryList(QDir::Files).size());
  }
  QString Log() const {
    return QString::fromStdString(test::ReadFile(GetLogFilePath(t_->env, t_->env.Now())));
  }
  // aiosmtpd on `port`, storing mail as a Maildir below a temporary folder.
  bool StartSmtp(quint16 port) {
    smtp_ = std::make_unique<QProcess>();
    smtp_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    smtp_->start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                  QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port),
                  QStringLiteral("-c"), QStringLiteral("aiosmtpd.handlers.Mailbox"), mailDir_});
    // Waited for with the event loop running, so that the tick watch sees no pause of ours.
    for (int i = 0; i < 200 && smtp_->state() != QProcess::NotRunning; ++i) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port);
      for (int w = 0; w < 10 && probe.state() != QAbstractSocket::ConnectedState &&
                      probe.state() != QAbstractSocket::UnconnectedState;
           ++w) {
        QTest::qWait(10);
      }
      if (probe.state() == QAbstractSocket::ConnectedState) return true;
      QTest::qWait(50);
    }
    return false;
  }
  void StopSmtp() {
    if (!smtp_) return;
    smtp_->terminate();
    if (!smtp_->waitForFinished(5000)) smtp_->kill();
    smtp_->waitForFinished(5000);
    smtp_.reset();
  }
  QStringList Mails() const {
    QStringList out;
    const QDir dir(mailDir_ + QStringLiteral("/new"));
    for (const QString& name : dir.entryList(QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) out << QString::fromUtf8(f.readAll());
    }
    return out;
  }
  static QString DecodedSubject(const QString& mail) {
    const int at = mail.indexOf(QStringLiteral("\nSubject: "));
    if (at < 0) return {};
    QByteArray text;
    const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    int end = mail.indexOf(QRegularExpression(QStringLiteral("\\n[^ \\t]")), at + 1);
    auto it = word.globalMatch(mail.mid(at, end - at));
    while (it.hasNext()) text += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(text);
  }

 private slots:
  void init() {
    t_ = std::make_unique<test::TestEnv>();
    QVERIFY(EnsureFolders(t_->env));
    queueDir_ = std::make_unique<QTemporaryDir>();
    est_ = TNotifyEst{};
    mailDir_ = QString::fromStdString(t_->folder.Path()) + QStringLiteral("mail");
  }
  void cleanup() { StopSmtp(); }

  void WebhookPostsTheJson() {
    THttpSink sink;
    QVERIFY(sink.listen(QHostAddress::LocalHost, 0));
    est_.Webhook = QStringLiteral("http://127.0.0.1:%1/hook").arg(sink.serverPort()).toStdString();
    auto n = MakeNotifier();
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 1, 5000);
    const QJsonObject o = QJsonDocument::fromJson(sink.Bodies[0]).object();
    QCOMPARE(o.value("state").toString(), QStringLiteral("raised"));
    QCOMPARE(o.value("room").toInt(), 1);
    QCOMPARE(o.value("room_name").toString(), QStringLiteral("栽培室1"));
    QCOMPARE(o.value("item").toString(), QStringLiteral("気温"));
    QCOMPARE(o.value("value").toDouble(), 3.2);
    QCOMPARE(o.value("unit").toString(), QStringLiteral("℃"));
    QCOMPARE(o.value("limit").toDouble(), 5.0);
    QCOMPARE(o.value("side").toString(), QStringLiteral("lower"));
    QCOMPARE(o.value("since").toString(), QStringLiteral("2026-12-11T02:41:00+09:00"));
    QVERIFY(o.value("text").toString().startsWith(
        QStringLiteral("警報: 栽培室1 気温 3.2℃ 下限5.0未満")));
    QCOMPARE(o.value("content"), o.value("text"));
    QTRY_COMPARE(Queued(), 0);
  }

  void HangingWebhookNeverBlocksAndDeliversOnceAfterRestart() {
    THttpSink sink;
    sink.Hang = true;
    QVERIFY(sink.listen(QHostAddress::LocalHost, 0));
    est_.Webhook =
        QStringLiteral("http://127.0.0.1:%1/hook/T0KEN").arg(sink.serverPort()).toStdString();
    TTickWatch watch;
    {
      auto n = MakeNotifier();
      n->SetTimeoutMs(kHangTimeoutMs);
      n->Post(SampleNotice());
      QCOMPARE(Queued(), 1);  // on disk before the first try
      // Failing again and again: on screen, and one line in the log.
      QTRY_VERIFY_WITH_TIMEOUT(!n->Trouble().isEmpty(), 20000);
      QCOMPARE(Log().count(QStringLiteral("Notify: Webhook送信失敗")), 1);
      QVERIFY2(n->Trouble().contains(
                   QStringLiteral("Webhookが届きません: サーバーが時間内に応答しません")),
               qPrintable(n->Trouble()));
      QCOMPARE(Queued(), 1);
    }  // the program ends with the message still queued
    QVERIFY(!Log().contains(QStringLiteral("T0KEN")));
    QVERIFY(!Log().contains(QStringLiteral("127.0.0.1")));
    sink.Hang = false;
    auto again = MakeNotifier();
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 1, 10000);
    QTRY_COMPARE(Queued(), 0);
    QTest::qWait(1000);
    QCOMPARE(sink.Bodies.size(), 1);
    qInfo("longest pause of the event loop: %lld ms", watch.Longest());
    QVERIFY2(watch.Longest() < kHangTimeoutMs / 2, qPrintable(QString::number(watch.Longest())));
  }

  void MailArrivesWithTheJapaneseSubject() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port));
    est_.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(port).toStdString();
    est_.MailFrom = "velk@example.org";
    est_.MailTo = "grower@example.org, helper@example.org";
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(Mails().size(), 1, 10000);
    const QString mail = Mails()[0];
    QCOMPARE(DecodedSubject(mail), QStringLiteral("【警報】栽培室1 気温 3.2℃"));
    QVERIFY(mail.contains(QStringLiteral("grower@example.org")));
    QVERIFY(mail.contains(QStringLiteral("helper@example.org")));
    const int body = mail.indexOf(QStringLiteral("\n\n"));
    const QString text = QString::fromUtf8(QByteArray::fromBase64(mail.mid(body).toLatin1()));
    QVERIFY2(text.contains(QStringLiteral("下限: 5.0 ℃")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("最新の値")));
    QTRY_COMPARE(Queued(), 0);
  }

  void HangingMailServerThenRecoveryAcrossRestart() {
    QTcpServer mute;  // takes the connection and never greets
    QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
    const quint16 port = mute.serverPort();
    est_.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(port).toStdString();
    est_.MailUser = "grower";
    est_.MailPassword = "s3cret-pw";
    est_.MailFrom = "velk@example.org";
    est_.MailTo = "grower@example.org";
    TTickWatch watch;
    {
      auto n = MakeNotifier();
      n->SetTimeoutMs(kHangTimeoutMs);
      n->Post(SampleNotice());
      QTRY_VERIFY_WITH_TIMEOUT(!n->Trouble().isEmpty(), 20000);
      QCOMPARE(Log().count(QStringLiteral("Notify: メール送信失敗")), 1);
      QCOMPARE(Queued(), 1);
    }
    QVERIFY(!Log().contains(QStringLiteral("s3cret-pw")));
    mute.close();
    est_.MailUser.clear();  // the test server offers no login
    est_.MailPassword.clear();
    QVERIFY(StartSmtp(port));
    auto again = MakeNotifier();
    again->SetTimeoutMs(5000);
    QTRY_COMPARE_WITH_TIMEOUT(Mails().size(), 1, 10000);
    QTRY_COMPARE(Queued(), 0);
    QTest::qWait(1000);
    QCOMPARE(Mails().size(), 1);
    qInfo("longest pause of the event loop: %lld ms", watch.Longest());
    QVERIFY2(watch.Longest() < kHangTimeoutMs / 2, qPrintable(QString::number(watch.Longest())));
  }
};

}  // namespace velk

QTEST_MAIN(velk::NotifierTest)
#include "notifier_test.moc"
