// SPDX-License-Identifier: MIT
// Delivery against real servers on 127.0.0.1, started and stopped here: an HTTP server in the
// test that answers or hangs, and Debian's aiosmtpd writing received mail into a folder. A server
// that takes the connection and never answers must not stall the event loop, and the message
// goes out exactly once when it comes back, also after a restart of the sender.
#include "alarms/notifier.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/faulty_files.h"
#include "support/http_sink.h"
#include "support/test_env.h"

namespace velk {
namespace {

using test::THttpSink;

quint16 FreePort() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  return s.serverPort();
}

// Measures the longest pause of the event loop while it lives. A sender that waited for a
// hanging server on the event loop would stop it for a whole timeout per try; the recorder's
// ticks must never pause longer than kTickGapMs.
constexpr int kHangTimeoutMs = 2000;
constexpr int kTickGapMs = 200;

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
  // aiosmtpd on `port`, storing mail as a Maildir below a temporary folder. The refusing one
  // answers 550 to every recipient whose address begins with "refused".
  bool StartSmtp(quint16 port, bool refusing = false) {
    const QString folder = QString::fromStdString(t_->folder.Path());
    test::WriteFile(
        t_->folder.Path() + "refusing_smtp.py",
        "from aiosmtpd.handlers import Mailbox\n"
        "class RefusingMailbox(Mailbox):\n"
        "    async def handle_RCPT(self, server, session, envelope, address, options):\n"
        "        if address.startswith('refused'):\n"
        "            return '550 5.1.1 No such user'\n"
        "        envelope.rcpt_tos.append(address)\n"
        "        return '250 OK'\n");
    smtp_ = std::make_unique<QProcess>();
    smtp_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QStringLiteral("PYTHONPATH"), folder);
    smtp_->setProcessEnvironment(pe);
    smtp_->start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
         QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-c"),
         refusing ? QStringLiteral("refusing_smtp.RefusingMailbox")
                  : QStringLiteral("aiosmtpd.handlers.Mailbox"),
         mailDir_});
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
  // LINE and ntfy at two stand-ins on 127.0.0.1.
  bool UseLineAndNtfy(THttpSink& line, THttpSink& ntfy) {
    if (!line.listen(QHostAddress::LocalHost, 0) || !ntfy.listen(QHostAddress::LocalHost, 0)) {
      return false;
    }
    est_.LineToken = "LINE-T0KEN";
    est_.LineTo = "U1111";
    est_.LineUrl = line.Url(QStringLiteral("/v2/bot/message/push")).toStdString();
    est_.NtfyUrl = ntfy.Url(QStringLiteral("/my-greenhouse")).toStdString();
    return true;
  }
  void UseSmtp(quint16 port, const char* to) {
    est_.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(port).toStdString();
    est_.MailFrom = "velk@example.org";
    est_.MailTo = to;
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
    QVERIFY(!Log().contains(QStringLiteral("Error")));
    sink.Hang = false;
    auto again = MakeNotifier();
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 1, 10000);
    QTRY_COMPARE(Queued(), 0);
    QTest::qWait(1000);
    QCOMPARE(sink.Bodies.size(), 1);
    qInfo("longest pause of the event loop: %lld ms", watch.Longest());
    QVERIFY2(watch.Longest() <= kTickGapMs, qPrintable(QString::number(watch.Longest())));
  }

  void MailArrivesWithTheJapaneseSubject() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port));
    UseSmtp(port, "grower@example.org, helper@example.org");
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(Mails().size(), 2, 10000);  // one per address
    QStringList receivers;
    for (const QString& one : Mails()) {
      const auto to = QRegularExpression(QStringLiteral("\nX-RcptTo: ([^\r\n]*)")).match(one);
      receivers << to.captured(1);
    }
    receivers.sort();
    QCOMPARE(receivers, (QStringList{"grower@example.org", "helper@example.org"}));
    const QString mail = Mails()[0];
    QCOMPARE(DecodedSubject(mail), QStringLiteral("【警報】栽培室1 気温 3.2℃"));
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
    QVERIFY2(watch.Longest() <= kTickGapMs, qPrintable(QString::number(watch.Longest())));
  }

  // A message that cannot be written to Sys/Notify is sent all the same, said on screen and in
  // the log, and written when the folder takes files again.
  void UnwritableQueueStillSendsAndWritesLater() {
    test::LockedFiles files;
    t_->env.Files = &files;
    THttpSink sink;
    sink.Hang = true;
    QVERIFY(sink.listen(QHostAddress::LocalHost, 0));
    est_.Webhook = sink.Url(QStringLiteral("/hook")).toStdString();
    auto n = MakeNotifier();
    n->SetTimeoutMs(300);
    QStringList trouble;
    connect(n.get(), &TNotifier::TroubleChanged, this, [&](const QString& t) { trouble << t; });
    n->Post(SampleNotice());
    QCOMPARE(n->Pending(), 1);
    QCOMPARE(Queued(), 0);
    QVERIFY(n->Trouble().contains(QStringLiteral("ディスクに書けません")));
    QCOMPARE(Log().count(QStringLiteral("Notify: 送信待ちの通知をディスクに書けません")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(sink.Requests.size() >= 1, 5000);  // tried without the disk
    files.Locked = false;
    QTRY_COMPARE_WITH_TIMEOUT(Queued(), 1, 5000);  // written once the folder works again
    QVERIFY(Log().contains(QStringLiteral("Notify: 送信待ちの通知をディスクに書きました")));
    sink.Hang = false;
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 1, 10000);
    QTRY_COMPARE(Queued(), 0);
    QVERIFY(!trouble.isEmpty());
    QVERIFY(n->Trouble().isEmpty());
  }

  // A recipient the server refuses for good: the mail is set aside with one log line and a line
  // on screen, and the next one goes.
  void RefusedMailIsSetAsideAndTheNextGoes() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port, true));
    UseSmtp(port, "refused@example.org");
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(n->Pending(), 0, 10000);
    QCOMPARE(Log().count(QStringLiteral("Notify: メール送信拒否")), 1);
    QVERIFY2(n->Trouble().contains(QStringLiteral("断られました")), qPrintable(n->Trouble()));
    QCOMPARE(QDir(queueDir_->path()).entryList({QStringLiteral("*.refused")}).size(), 1);
    // An address that would smuggle a command in, set without the dialog's check, never reaches
    // the server.
    est_.MailTo = "grower@example.org>\r\nRCPT TO:<evil@example.org";
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(n->Pending(), 0, 10000);
    // Split at the line break: each piece is refused on its own.
    QCOMPARE(Log().count(QStringLiteral("Notify: メール送信拒否")), 4);
    est_.MailTo = "grower@example.org";
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(Mails().size(), 1, 10000);
    QVERIFY(!Mails()[0].contains(QStringLiteral("evil")));
    QTRY_VERIFY(n->Trouble().isEmpty());
  }

  // One refused address of two: the other gets every alarm; the refused one is named once in
  // the log and stays named on screen until the settings drop it.
  void OneRefusedAddressKeepsTheOtherReceiving() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port, true));
    UseSmtp(port, "grower@example.org,refused@example.org");
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    n->Post(SampleNotice());
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(n->Pending(), 0, 10000);
    QCOMPARE(Mails().size(), 2);
    for (const QString& mail : Mails()) {
      QVERIFY(mail.contains(QStringLiteral("X-RcptTo: grower@example.org")));
    }
    QCOMPARE(Log().count(QStringLiteral("Notify: メール送信拒否")), 1);
    QVERIFY(Log().contains(QStringLiteral("refused@example.org")));
    QVERIFY2(n->Trouble().contains(QStringLiteral("メールの宛先 refused@example.org は")),
             qPrintable(n->Trouble()));
    est_.MailTo = "grower@example.org";
    n->RetryNow();
    QVERIFY2(n->Trouble().isEmpty(), qPrintable(n->Trouble()));
  }

  // A password never goes over a connection without TLS; the test result says why.
  void PasswordNeedsTls() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port));  // offers no STARTTLS
    TNotifyEst est;
    est.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(port).toStdString();
    est.MailUser = "grower";
    est.MailPassword = "s3cret-pw";
    est.MailTo = "grower@example.org";
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    QList<QPair<bool, QString>> results;
    connect(n.get(), &TNotifier::TestDone, this, [&](TNotifyChannel, bool ok, const QString& text) {
      results.append({ok, text});
    });
    n->TestMail(est);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
    QVERIFY(!results[0].first);
    QVERIFY2(results[0].second.contains(QStringLiteral("STARTTLS")), qPrintable(results[0].second));
    QVERIFY(Mails().isEmpty());
    QVERIFY(!Log().contains(QStringLiteral("s3cret-pw")));
  }

  // The test's word on encryption comes from the settings tested: a password saved earlier does
  // not make a plain connection "encrypted", and a password inside the URL needs TLS as well.
  void TestResultJudgesTlsFromTheTestedSettings() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port));  // offers no STARTTLS
    est_.MailPassword = "saved-pw";
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    QList<QPair<bool, QString>> results;
    connect(n.get(), &TNotifier::TestDone, this, [&](TNotifyChannel, bool ok, const QString& text) {
      results.append({ok, text});
    });
    TNotifyEst plain;
    plain.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(port).toStdString();
    plain.MailTo = "grower@example.org";
    n->TestMail(plain);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 10000);
    QCOMPARE(results[0], (QPair<bool, QString>{true, QStringLiteral("送信しました")}));
    QTRY_COMPARE_WITH_TIMEOUT(Mails().size(), 1, 5000);
    TNotifyEst inUrl = plain;
    inUrl.MailUrl = QStringLiteral("smtp://grower:url-pw@127.0.0.1:%1").arg(port).toStdString();
    n->TestMail(inUrl);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, 10000);
    QVERIFY(!results[1].first);
    QVERIFY2(results[1].second.contains(QStringLiteral("STARTTLS")), qPrintable(results[1].second));
    QCOMPARE(Mails().size(), 1);
  }

  // The long backoff of a broken channel ends at once when the settings change or a test goes
  // through; each message keeps its id across tries, so a receiver can drop a repeat.
  void RetryAtOnceAndTheSameIdOnEveryTry() {
    THttpSink sink;
    sink.Status = 500;
    QVERIFY(sink.listen(QHostAddress::LocalHost, 0));
    est_.Webhook = sink.Url(QStringLiteral("/hook")).toStdString();
    auto n = MakeNotifier();
    n->SetRetryBaseMs(600000);  // ten minutes
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(sink.Requests.size(), 1, 5000);
    sink.Status = 200;
    QTest::qWait(300);
    QCOMPARE(sink.Requests.size(), 1);  // waiting for its retry
    QList<bool> tests;
    connect(n.get(), &TNotifier::TestDone, this,
            [&](TNotifyChannel, bool ok, const QString&) { tests << ok; });
    n->TestWebhook(est_);
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 2, 5000);  // the test, then the waiting one
    QCOMPARE(tests, QList<bool>{true});
    const QJsonObject first = QJsonDocument::fromJson(sink.Requests[0].Body).object();
    const QJsonObject again = QJsonDocument::fromJson(sink.Bodies[1]).object();
    QVERIFY(!first.value("id").toString().isEmpty());
    QCOMPARE(again.value("id"), first.value("id"));
    QTRY_COMPARE(Queued(), 0);
    // A settings change likewise, also while a try with the old settings is under way.
    sink.Hang = true;
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(sink.Requests.size(), 4, 5000);
    n->RetryNow();
    sink.Hang = false;
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 3, 5000);
  }

  // LINE's push and ntfy's post as their servers document them, with the token only in the
  // request; a 401 is retried and logged once without it.
  void LineAndNtfyRequests() {
    THttpSink line;
    THttpSink ntfy;
    QVERIFY(UseLineAndNtfy(line, ntfy));
    est_.LineTo = "U1111, C2222";
    est_.NtfyToken = "tk_NTFYT0KEN";
    line.Status = 401;
    ntfy.Status = 500;
    auto n = MakeNotifier();
    n->Post(SampleNotice());
    QTRY_VERIFY_WITH_TIMEOUT(line.Requests.size() >= 3 && ntfy.Requests.size() >= 3, 10000);
    QCOMPARE(Log().count(QStringLiteral("Notify: LINE送信失敗")), 1);
    QCOMPARE(Log().count(QStringLiteral("Notify: ntfy送信失敗")), 1);
    QVERIFY(Log().contains(QStringLiteral("401")));
    QVERIFY(!Log().contains(QStringLiteral("T0KEN")));
    line.Status = 200;
    ntfy.Status = 200;
    QTRY_COMPARE_WITH_TIMEOUT(line.Bodies.size(), 2, 10000);  // one push per receiver
    QTRY_COMPARE_WITH_TIMEOUT(ntfy.Bodies.size(), 1, 10000);
    QTRY_COMPARE(Queued(), 0);

    const test::THttpRequestSeen& push = line.Requests.last();
    QCOMPARE(push.Method, QByteArray("POST"));
    QCOMPARE(push.Path, QByteArray("/v2/bot/message/push"));
    QCOMPARE(push.Headers.value("authorization"), QByteArray("Bearer LINE-T0KEN"));
    QVERIFY(push.Headers.value("content-type").startsWith("application/json"));
    QVERIFY(!push.Headers.value("x-line-retry-key").isEmpty());
    QSet<QString> receivers;
    for (const QByteArray& body : line.Bodies) {
      const QJsonObject o = QJsonDocument::fromJson(body).object();
      receivers << o.value("to").toString();
      const QJsonArray messages = o.value("messages").toArray();
      QCOMPARE(messages.size(), 1);
      QCOMPARE(messages[0].toObject().value("type").toString(), QStringLiteral("text"));
      QVERIFY(messages[0].toObject().value("text").toString().startsWith(
          QStringLiteral("警報: 栽培室1 気温 3.2℃ 下限5.0未満")));
    }
    QCOMPARE(receivers, (QSet<QString>{QStringLiteral("U1111"), QStringLiteral("C2222")}));

    const test::THttpRequestSeen& post = ntfy.Requests.last();
    QCOMPARE(post.Method, QByteArray("POST"));
    QCOMPARE(post.Path, QByteArray("/my-greenhouse"));
    QCOMPARE(post.Headers.value("authorization"), QByteArray("Bearer tk_NTFYT0KEN"));
    QCOMPARE(post.Headers.value("priority"), QByteArray("high"));
    QCOMPARE(post.Headers.value("tags"), QByteArray("warning"));
    QCOMPARE(
        DecodedSubject(QStringLiteral("\nSubject: ") +
                       QString::fromLatin1(post.Headers.value("title")) + QStringLiteral("\n")),
        QStringLiteral("【警報】栽培室1 気温 3.2℃"));
    QVERIFY(QString::fromUtf8(post.Body).startsWith(QStringLiteral("警報: 栽培室1 気温")));
  }

  // LINE answers 409 to a retry key it has already taken: a push that reached it after the
  // timeout is delivered, and the next messages go.
  void LineConflictOnARetryKeyMeansDelivered() {
    THttpSink line;
    THttpSink ntfy;
    QVERIFY(UseLineAndNtfy(line, ntfy));
    est_.LineTo = "U1111, C2222";
    est_.AlarmChannels = kChannelLine;
    QSet<QByteArray> taken;
    line.Answer = [&taken](const test::THttpRequestSeen& r) {
      const QByteArray key = r.Headers.value("x-line-retry-key");
      if (taken.contains(key)) return std::pair{409, 0};
      taken << key;
      return std::pair{200, 1000};  // taken, answered after the sender gave up
    };
    auto n = MakeNotifier();
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(n->Pending(), 0, 10000);
    QCOMPARE(line.Bodies.size(), 2);  // one push per receiver, each taken once
    QVERIFY(line.Requests.size() >= 4);
    QCOMPARE(Queued(), 0);
    QVERIFY2(n->Trouble().isEmpty(), qPrintable(n->Trouble()));
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(n->Pending(), 0, 10000);
    QCOMPARE(line.Bodies.size(), 4);
  }

  // A report goes only where reports are chosen: the mail with its PNG, the rest the short text.
  void ReportGoesToTheChannelsChosenForReports() {
    const quint16 port = FreePort();
    QVERIFY(StartSmtp(port));
    THttpSink ntfy;
    THttpSink hook;
    QVERIFY(ntfy.listen(QHostAddress::LocalHost, 0));
    QVERIFY(hook.listen(QHostAddress::LocalHost, 0));
    est_.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(port).toStdString();
    est_.MailTo = "grower@example.org";
    est_.NtfyUrl = ntfy.Url(QStringLiteral("/t")).toStdString();
    est_.Webhook = hook.Url(QStringLiteral("/h")).toStdString();
    est_.ReportChannels = kChannelMail | kChannelNtfy;
    est_.AlarmChannels = kChannelWebhook;
    auto n = MakeNotifier();
    n->SetTimeoutMs(5000);
    TReportMessage r;
    r.Subject = "【日報】12月12日";
    r.Text = "1号棟\n最高 25.1 ℃\n";
    r.ShortText = "1号棟 最高25.1";
    r.Png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x01');
    QVERIFY(n->PostReport(r));
    QTRY_COMPARE_WITH_TIMEOUT(Mails().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(ntfy.Bodies.size(), 1, 5000);
    QCOMPARE(QString::fromUtf8(ntfy.Bodies[0]), QStringLiteral("1号棟 最高25.1"));
    QCOMPARE(ntfy.Requests[0].Headers.value("priority"), QByteArray("default"));
    const QString mail = Mails()[0];
    QCOMPARE(DecodedSubject(mail), QStringLiteral("【日報】12月12日"));
    QVERIFY(mail.contains(QStringLiteral("multipart/mixed")));
    const QRegularExpression png(
        QStringLiteral("filename=\"report.png\"\\r?\\n\\r?\\n([A-Za-z0-9+/=\\r\\n]+)"));
    const auto m = png.match(mail);
    QVERIFY(m.hasMatch());
    QCOMPARE(QByteArray::fromBase64(m.captured(1).remove(QRegularExpression("\\s")).toLatin1()),
             QByteArray::fromStdString(r.Png));
    // Alarms only on the webhook.
    n->Post(SampleNotice());
    QTRY_COMPARE_WITH_TIMEOUT(hook.Bodies.size(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(ntfy.Requests.size(), 1);
    QCOMPARE(Mails().size(), 1);
    QVERIFY(hook.Requests.size() == 1);
  }

  // LINE's limit counts UTF-16 units: the cut never splits a character.
  void CutTextAtACharacterBoundary() {
    const QString face = QString::fromUcs4(U"\U0001F600");  // two UTF-16 units
    struct Case {
      QString Text;
      int Units;
      QString Expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("警報です"), 4, QStringLiteral("警報です")},
        {QStringLiteral("警報です"), 3, QStringLiteral("警報…")},
        {QStringLiteral("ab") + face + QStringLiteral("cd"), 4, QStringLiteral("ab…")},
        {QStringLiteral("ab") + face + QStringLiteral("cd"), 5,
         QStringLiteral("ab") + face + QStringLiteral("…")},
    };
    for (const Case& c : cases) QCOMPARE(CutText(c.Text, c.Units), c.Expected);
  }

  // A LINE or ntfy server that takes the connection and never answers holds nothing up.
  void HangingLineAndNtfyBlockNothing() {
    THttpSink line;
    THttpSink ntfy;
    line.Hang = ntfy.Hang = true;
    QVERIFY(UseLineAndNtfy(line, ntfy));
    TTickWatch watch;
    auto n = MakeNotifier();
    n->SetTimeoutMs(kHangTimeoutMs);
    n->Post(SampleNotice());
    QTRY_VERIFY_WITH_TIMEOUT(line.Requests.size() >= 2 && ntfy.Requests.size() >= 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(n->Trouble().contains(QStringLiteral("LINEが届きません")), 10000);
    qInfo("longest pause of the event loop: %lld ms", watch.Longest());
    QVERIFY2(watch.Longest() <= kTickGapMs, qPrintable(QString::number(watch.Longest())));
  }
};

}  // namespace velk

QTEST_MAIN(velk::NotifierTest)
#include "notifier_test.moc"
