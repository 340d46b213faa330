// SPDX-License-Identifier: MIT
// The daily report through the real chain: the reporter hands it to the notifier, the notifier's
// mail thread sends it to Debian's aiosmtpd on 127.0.0.1, and Python's own MIME parser reads
// what arrived: the subject decodes, and the attached PNG decodes to the chart's size.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <memory>

#include "alarms/notifier.h"
#include "report/report_chart.h"
#include "report/report_fixture.h"
#include "report/reporter.h"
#include "store/system_log.h"
#include "support/smtp_sink.h"
#include "support/test_env.h"

namespace velk {
namespace {

// Reads one stored mail with the email package and prints its subject and attachments as JSON.
const char kParseMail[] = R"(
import base64, email, email.header, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
out = {'subject': str(m['subject']), 'text': '', 'files': []}
for part in m.walk():
    if part.get_content_maintype() == 'multipart':
        continue
    if part.get_filename():
        out['files'].append({'name': part.get_filename(), 'type': part.get_content_type(),
                             'data': base64.b64encode(part.get_payload(decode=True)).decode()})
    elif part.get_content_type() == 'text/plain':
        out['text'] = part.get_content()
print(json.dumps(out))
)";

}  // namespace

class ReportMailTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<test::SmtpSink> smtp_;

 private slots:
  void init() {
    // The day after the fixture day, 07:00.
    t_ = std::make_unique<test::TestEnv>(test::kReportDay + 1 + 7.0 / 24);
    QVERIFY(EnsureFolders(t_->env));
    smtp_ = std::make_unique<test::SmtpSink>(QString::fromStdString(t_->folder.Path()) +
                                             QStringLiteral("mail"));
  }
  void cleanup() { smtp_.reset(); }

  void ReportMailArrivesWithItsChart() {
    QVERIFY(smtp_->Start());
    TNotifyEst est;
    est.MailUrl = QStringLiteral("smtp://127.0.0.1:%1").arg(smtp_->Port()).toStdString();
    est.MailFrom = "velk@example.jp";
    est.MailTo = "grower@example.jp";
    const auto stores = std::make_unique<TStores>();
    test::FillReportFixture(*stores);
    const QString queue = QString::fromStdString(t_->folder.Path()) + QStringLiteral("queue");
    TNotifier notifier(t_->env, est, queue);
    notifier.SetPumpIntervalMs(50);
    TReporter reporter(t_->env, *stores);
    reporter.SetSender([&notifier](const TReportMessage& m) { return notifier.PostReport(m); });

    QVERIFY(reporter.SendNow());
    QTRY_COMPARE_WITH_TIMEOUT(smtp_->MailFiles().size(), 1, 15000);
    QTRY_COMPARE(notifier.Pending(), 0);

    QProcess parse;
    parse.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromLatin1(kParseMail), smtp_->MailFiles()[0]});
    QVERIFY(parse.waitForFinished(10000));
    QCOMPARE(parse.exitCode(), 0);
    const QJsonObject mail = QJsonDocument::fromJson(parse.readAllStandardOutput()).object();
    QCOMPARE(mail.value("subject").toString(),
             QStringLiteral("【日報】12月12日(土) 1号棟 5.0〜30.0℃ 2号棟 記録なし"));
    QVERIFY(mail.value("text").toString().contains(
        QStringLiteral("　昼 20.0 / 夜 11.0 / 昼夜差 9.0 ℃")));
    const QJsonArray files = mail.value("files").toArray();
    QCOMPARE(files.size(), 1);
    const QJsonObject png = files[0].toObject();
    QCOMPARE(png.value("name").toString(), QStringLiteral("report-20261212.png"));
    QCOMPARE(png.value("type").toString(), QStringLiteral("image/png"));
    QImage image;
    QVERIFY(
        image.loadFromData(QByteArray::fromBase64(png.value("data").toString().toLatin1()), "PNG"));
    QCOMPARE(image.size(), ReportChartSize(2));
  }
};

}  // namespace velk

QTEST_MAIN(velk::ReportMailTest)
#include "report_mail_test.moc"
