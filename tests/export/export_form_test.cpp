// SPDX-License-Identifier: MIT
// The dialog "データベース送信" as the grower uses it: settings saved (the token owner-only and
// masked), the connection test's answer, the backfill with its progress and the waiting count.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "export/export_form.h"
#include "export/exporter.h"
#include "history_model.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {

namespace {

// Answers every request with the given status line, and counts the requests.
struct TFakeDatabase {
  explicit TFakeDatabase(QByteArray status) : status_(std::move(status)) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->readAll();
          ++requests;
          s->write("HTTP/1.1 " + status_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          s->disconnectFromHost();
        });
      }
    });
  }
  QString Url() const {
    return QStringLiteral("http://127.0.0.1:%1/write?db=uecs").arg(server.serverPort());
  }
  QTcpServer server;
  int requests = 0;

 private:
  QByteArray status_;
};

// A folder, the stores, a started exporter and its dialog.
struct TFormRig {
  TFormRig() { exporter.Start(); }
  test::TestEnv t;
  bool folders = EnsureFolders(t.env);
  std::unique_ptr<TStores> stores = std::make_unique<TStores>();
  TExporter exporter{t.env, *stores};
  TExportForm form{exporter, nullptr};
};

}  // namespace

class ExportFormTest : public QObject {
  Q_OBJECT

 private slots:
  void SettingsAreSavedAndTheTokenStaysHidden();
  void ConnectionTestShowsTheAnswer();
  void BackfillQueuesTheStoredYearWithProgress();
};

void ExportFormTest::SettingsAreSavedAndTheTokenStaysHidden() {
  TFormRig rig;
  test::TestEnv& t = rig.t;
  TExportForm& form = rig.form;
  form.show();
  QVERIFY(!form.CBUse->isChecked());
  QCOMPARE(form.ESite->text(), QString::fromStdString(DefaultExportSite()));
  QCOMPARE(form.EToken->echoMode(), QLineEdit::Password);
  form.CBUse->setChecked(true);
  form.EUrl->setText(QStringLiteral(" http://127.0.0.1:9/write?db=uecs "));
  form.EToken->setText(QStringLiteral("secret-token"));
  form.ESite->setText(QStringLiteral("北農場"));
  QTest::mouseClick(form.BBOk, Qt::LeftButton);
  QVERIFY(!form.isVisible());
  TExportEst est;
  QVERIFY(ReadExportEst(t.env, est));
  QCOMPARE(est.Use, 1);
  QCOMPARE(est.Url, std::string("http://127.0.0.1:9/write?db=uecs"));
  QCOMPARE(est.Token, std::string("secret-token"));
  QCOMPARE(est.Site, std::string("北農場"));
  struct stat st {};
  QCOMPARE(::stat((GetSysFolder(t.env) + "/RUDERADO.ini").c_str(), &st), 0);
  QCOMPARE(st.st_mode & 0777, 0600u);
  // Cancel leaves the settings as they were.
  form.show();
  form.ESite->setText(QStringLiteral("other"));
  QTest::mouseClick(form.BBCancel, Qt::LeftButton);
  QVERIFY(ReadExportEst(t.env, est));
  QCOMPARE(est.Site, std::string("北農場"));
}

void ExportFormTest::ConnectionTestShowsTheAnswer() {
  TFormRig rig;
  TExportForm& form = rig.form;
  form.show();
  TFakeDatabase ok("204 No Content");
  form.EUrl->setText(ok.Url());
  QTest::mouseClick(form.BBTest, Qt::LeftButton);
  QTRY_VERIFY(form.LTest->text().startsWith(QStringLiteral("接続できました")));
  QCOMPARE(ok.requests, 1);
  TFakeDatabase missing("404 Not Found");
  form.EUrl->setText(missing.Url());
  QTest::mouseClick(form.BBTest, Qt::LeftButton);
  QTRY_VERIFY(form.LTest->text().startsWith(QStringLiteral("接続できません (HTTP 404)")));
  form.EUrl->setText(QStringLiteral("not a url"));
  QTest::mouseClick(form.BBTest, Qt::LeftButton);
  QCOMPARE(form.LTest->text(), QStringLiteral("URLが正しくありません"));
}

void ExportFormTest::BackfillQueuesTheStoredYearWithProgress() {
  test::TestEnv t;
  EnsureFolders(t.env);
  auto stores = std::make_unique<TStores>();
  for (int s = 0; s < kRoomSlots; ++s) SetDefaultRoomEst(s, stores->RoomEst[s]);
  stores->RoomEst[3].Use = kUsePaused;
  hist::THistoryOptions options;
  options.End = t.env.Now();
  options.Days = 3;
  options.Gaps = false;
  const hist::TRoomHistory h = hist::GenerateRoomHistory(3, options);
  hist::WriteRoomHistory(t.env, 3, h, nullptr);
  // A room not in use is not sent.
  hist::WriteRoomHistory(t.env, 4, hist::GenerateRoomHistory(4, options), nullptr);
  TExporter exporter(t.env, *stores);
  exporter.Start();
  TExportForm form(exporter, nullptr);
  int shown = 0;
  bool hidden = false;
  form.SetProgress([&](bool show, const QString& text, float) {
    if (show && text.contains(QStringLiteral("部屋No.3"))) ++shown;
    if (!show) hidden = true;
  });
  form.show();
  QCOMPARE(form.LWaiting->text(), QStringLiteral("送信待ち：0 行"));
  QTest::mouseClick(form.BBBackfill, Qt::LeftButton);
  const int64_t lines =
      static_cast<int64_t>(h.Records.size()) * kItemCount + static_cast<int64_t>(h.Events.size());
  QCOMPARE(exporter.Queue().Waiting(), lines);
  QCOMPARE(form.LWaiting->text(), QStringLiteral("送信待ち：%1 行").arg(lines));
  QVERIFY(shown >= 1);
  QVERIFY(hidden);
  QVERIFY(form.BBBackfill->isEnabled());
}

}  // namespace velk

QTEST_MAIN(velk::ExportFormTest)
#include "export_form_test.moc"
