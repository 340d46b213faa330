// SPDX-License-Identifier: MIT
// The dialog "データベース送信" as the grower uses it: settings saved (the token owner-only and
// masked), the connection test's answer, the backfill with its progress and the waiting count.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/app_shell.h"
#include "app/ui_main.h"
#include "base/file_io.h"
#include "export/export_est.h"
#include "export/export_form.h"
#include "export/exporter.h"
#include "export/line_protocol.h"
#include "history_model.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {

namespace {

// Answers every request with the given status line, and counts the requests.
struct TFakeDatabase {
  // Port 0 lets the system pick a free port; Url reads it back from the server.
  explicit TFakeDatabase(QByteArray status) : status_(std::move(status)) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so all of them are taken.
      while (QTcpSocket* s = server.nextPendingConnection()) {
        // The socket is the context object, so this handler goes away with it.
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->readAll();
          // Each readyRead counts as one request, and the body is discarded.
          ++requests;
          // Content-Length 0 and Connection: close give the client a complete answer with no body
          // to wait for.
          s->write("HTTP/1.1 " + status_ + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          s->disconnectFromHost();
        });
      }
    });
  }
  QString Url() const {
    return QStringLiteral("http://127.0.0.1:%1/write?db=uecs").arg(server.serverPort());
  }
  // The status line of the answers from now on.
  void Answer(QByteArray status) { status_ = std::move(status); }
  QTcpServer server;
  int requests = 0;

 private:
  QByteArray status_;
};

// Answers every message box that comes up with OK and keeps its text.
struct TBoxAnswers {
  // A modal box's exec blocks the test's code, so a timer running inside the box's event loop
  // every 20 ms answers it instead.
  TBoxAnswers() {
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // The property marks a box already answered, so one still visible before the queued click
      // lands is not recorded twice.
      if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      seen << box->text();
      // Queued, so the click runs after this slot returns, from the box's own loop.
      QMetaObject::invokeMethod(box->button(QMessageBox::Ok), "click", Qt::QueuedConnection);
    });
    poll.start();
  }
  QTimer poll;
  QStringList seen;
};

// A folder, the stores, a started exporter and its dialog.
struct TFormRig {
  // The body runs after every member is built in declaration order (folders, stores, exporter,
  // form), so Start sees the dialog already made.
  TFormRig() { exporter.Start(); }
  test::TestEnv t;
  // Declared before the exporter so the folders exist before it is constructed.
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
  void TextsASettingsFileCannotHoldAreRefused();
  void BackfillSendsWhatTheDialogShows();
  void BackfillReadsAFileWithAByteOrderMarkFromItsFirstRecord();
  void UnwritableQueueKeepsTheLinesInOrderAndWarns();
  void HeldLinesAreCountedAtExitAndReachTheQueueAfterARestart_data();
  void HeldLinesAreCountedAtExitAndReachTheQueueAfterARestart();
  void FailuresAreSaidInWords();
  void OkDuringAnOutageKeepsOneFailureLineAndTheRecoveryIsLogged();
  void ABackfillResumedAtStartShowsItsOutcomeInTheDialogOpenedLater();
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
  // Spaces around the URL; the saved value must come back trimmed.
  form.EUrl->setText(QStringLiteral(" http://127.0.0.1:9/write?db=uecs "));
  form.EToken->setText(QStringLiteral("secret-token"));
  form.ESite->setText(QStringLiteral("北農場"));
  QTest::mouseClick(form.BBOk, Qt::LeftButton);
  // OK saves and hides the dialog.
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
  // Cancel discards the edited site; the file still holds the earlier one.
  QTest::mouseClick(form.BBCancel, Qt::LeftButton);
  QVERIFY(ReadExportEst(t.env, est));
  QCOMPARE(est.Site, std::string("北農場"));
}

// A 204 reads as connected, a 404 names its status, and a malformed URL is answered at once
// without a request, hence QCOMPARE rather than QTRY.
void ExportFormTest::ConnectionTestShowsTheAnswer() {
  TFormRig rig;
  TExportForm& form = rig.form;
  form.show();
  TFakeDatabase ok("204 No Content");
  form.EUrl->setText(ok.Url());
  QTest::mouseClick(form.BBTest, Qt::LeftButton);
  QTRY_VERIFY(form.LTest->text().startsWith(QStringLiteral("接続できました")));
  // Exactly one request for one press.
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
  // A paused room is still backfilled: only room 4, left at its default, is expected to be
  // skipped.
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
  // The callback sees show=true with a text naming room 3 at least once, and show=false when the
  // backfill ends.
  form.SetProgress([&](bool show, const QString& text, float) {
    if (show && text.contains(QStringLiteral("部屋No.3"))) ++shown;
    if (!show) hidden = true;
  });
  form.show();
  QCOMPARE(form.LWaiting->text(), QStringLiteral("送信待ち：0 件"));
  // The backfill runs before the click returns, so the queue can be counted right away.
  QTest::mouseClick(form.BBBackfill, Qt::LeftButton);
  const int64_t lines =
      static_cast<int64_t>(h.Records.size()) * kItemCount + static_cast<int64_t>(h.Events.size());
  QCOMPARE(exporter.Queue().Waiting(), lines);
  // The grower counts closings and memos, not the lines of their items.
  QCOMPARE(form.LWaiting->text(),
           QStringLiteral("送信待ち：%1 件").arg(h.Records.size() + h.Events.size()));
  QVERIFY(shown >= 1);
  QVERIFY(hidden);
  // The button is enabled again once the backfill is done.
  QVERIFY(form.BBBackfill->isEnabled());
}

void ExportFormTest::TextsASettingsFileCannotHoldAreRefused() {
  TFormRig rig;
  TExportForm& form = rig.form;
  TBoxAnswers boxes;
  form.show();
  form.ESite->setText(QStringLiteral("東農場"));
  QTest::mouseClick(form.BBOk, Qt::LeftButton);
  // A site the code page holds is saved without any message box.
  QVERIFY(boxes.seen.isEmpty());
  form.show();
  const QString before = QString::fromStdString(test::ReadFile(GetSiteEstPath(rig.t.env)));
  // A character code page 932 lacks, in the site name and in the token.
  for (QLineEdit* edit : {form.ESite, form.EToken}) {
    boxes.seen.clear();
    const QString kept = edit->text();
    // The strawberry is not in code page 932. OK shows one box, the dialog stays open, the field
    // returns to its previous text, and the file is unchanged.
    edit->setText(QStringLiteral("農場🍓 A"));
    QTest::mouseClick(form.BBOk, Qt::LeftButton);
    QCOMPARE(boxes.seen, QStringList{QStringLiteral("設定ファイルに保存できない文字が含まれます")});
    QVERIFY(form.isVisible());
    QCOMPARE(edit->text(), kept);
    QCOMPARE(QString::fromStdString(test::ReadFile(GetSiteEstPath(rig.t.env))), before);
  }
  // The exporter keeps the site from the last successful save.
  QCOMPARE(rig.exporter.Est().Site, std::string("東農場"));
}

// The backfill tags lines with the site typed in the dialog even though OK was not pressed, and it
// saves that site too.
void ExportFormTest::BackfillSendsWhatTheDialogShows() {
  TFormRig rig;
  rig.stores->RoomEst[1].Use = kUseCultivating;
  hist::THistoryOptions options;
  options.End = rig.t.env.Now() - 10 * kMinute;
  options.Days = 1;
  hist::WriteRoomHistory(rig.t.env, 1, hist::GenerateRoomHistory(1, options), nullptr);
  TExportForm& form = rig.form;
  form.show();
  form.ESite->setText(QStringLiteral("東農場"));
  QTest::mouseClick(form.BBBackfill, Qt::LeftButton);
  const std::string queued = test::ReadFile(rig.exporter.Queue().QueuePath());
  QVERIFY(queued.size() > 1000);
  // No line carries the default site's tag.
  QVERIFY(queued.find(",site=" + EscapeTag(DefaultExportSite())) == std::string::npos);
  QVERIFY(queued.find(",site=東農場") != std::string::npos);
  TExportEst saved;
  QVERIFY(ReadExportEst(rig.t.env, saved));
  QCOMPARE(saved.Site, std::string("東農場"));
}

void ExportFormTest::BackfillReadsAFileWithAByteOrderMarkFromItsFirstRecord() {
  TFormRig rig;
  rig.stores->RoomEst[1].Use = kUseCultivating;
  std::filesystem::copy_file(VELK_FIXTURES "/export/Room1_bom.TDB",
                             GetMonthFilePath(rig.t.env, 1, rig.t.env.Now()));
  // Backfill returns the number of lines queued: 3 records and 2 memos.
  QCOMPARE(rig.exporter.Backfill({}), int64_t{5});
  // Three records in their order, and the two memos of one minute a second apart.
  std::vector<TLineProtocolPoint> points;
  ForEachLine(test::ReadFile(rig.exporter.Queue().QueuePath()), [&](std::string_view line) {
    // The queue text ends with a line break, so the last piece is empty and skipped.
    if (line.empty()) return;
    points.emplace_back();
    QVERIFY(ParseLineProtocol(line, points.back()));
  });
  QCOMPARE(points.size(), size_t{5});
  // Timestamps are in seconds: first + 6 * 60 is six minutes after the first record.
  const int64_t first = ExportTimestamp(EncodeDateTime(2020, 11, 13, 8, 50));
  QCOMPARE(points[0].Fields["avg"], std::string("20.5"));
  QCOMPARE(points[0].Timestamp, first);
  QCOMPARE(points[2].Fields["text"], std::string("定植"));
  QCOMPARE(points[2].Timestamp, first + 6 * 60);
  QCOMPARE(points[3].Fields["text"], std::string("灌水 多め"));
  QCOMPARE(points[3].Timestamp, first + 6 * 60 + 1);
  QCOMPARE(points[4].Timestamp, first + 10 * 60);
}

void ExportFormTest::UnwritableQueueKeepsTheLinesInOrderAndWarns() {
  test::TestEnv t;
  EnsureFolders(t.env);
  auto stores = std::make_unique<TStores>();
  TAppShell shell(t.env, *stores);
  TExporter& exporter = *shell.Exporter;
  stores->RoomEst[1].Use = kUseCultivating;
  TExportEst est;
  // No URL, so closings are queued but never sent.
  est.Use = 1;  // queued, not sent: no URL
  est.Site = "s";
  exporter.Apply(est);
  const auto closing = [&](int k) {
    TRecDat r{};
    r.Time = t.env.Now() + k * 5 * kMinute;
    r.Item[kAirTemperature] = {1, 20.f + k, 21.f, 19.f};
    exporter.RecordClosed(1, r);
  };
  closing(0);
  // A full disk, as far as the queue can tell: its file cannot be written.
  const std::string queue = exporter.Queue().QueuePath();
  const std::string kept = test::ReadFile(queue);
  std::filesystem::remove(queue);
  // A folder with the queue file's name makes every write to it fail.
  std::filesystem::create_directory(queue);
  closing(1);
  closing(2);
  // Two closings are held in memory, and the count is of closings, not lines.
  QCOMPARE(exporter.Unwritten(), int64_t{2});
  shell.ExportForm->show();
  QVERIFY(shell.ExportForm->LWaiting->text().contains(QStringLiteral("2 件をメモリに保持中")));
  shell.Main->UpdateStatusBar();
  // The status bar's export notice is found by its object name.
  auto* notice = shell.Main->statusBar()->findChild<QLabel*>(QStringLiteral("StsExport"));
  QVERIFY(notice != nullptr);
  QVERIFY(!notice->isHidden());
  QVERIFY(notice->text().contains(QStringLiteral("キュー書込失敗")));
  // Writable again: the kept lines go first, then the next closing.
  std::filesystem::remove(queue);
  // The file is restored with the line it held before the failure, then reopened.
  test::WriteFile(queue, kept);
  QVERIFY(exporter.Queue().Open());
  // The next closing writes the two held ones first, then itself.
  closing(3);
  QCOMPARE(exporter.Unwritten(), int64_t{0});
  std::string expected;
  // The expected text is rebuilt with the same values closing() used, in order 0 to 3.
  for (int k = 0; k < 4; ++k) {
    TRecDat r{};
    r.Time = t.env.Now() + k * 5 * kMinute;
    r.Item[kAirTemperature] = {1, 20.f + k, 21.f, 19.f};
    AppendRecordLines(expected, "s", 1, stores->RoomEst[1], r);
  }
  QCOMPARE(test::ReadFile(queue), expected);
  shell.Main->UpdateStatusBar();
  QVERIFY(notice->isHidden());
  const std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
  QVERIFY(log.find("Export: キュー書込失敗") != std::string::npos);
  // Both the failure and the recovery are logged once.
  QVERIFY(log.find("Export: キュー書込再開") != std::string::npos);
}

void ExportFormTest::HeldLinesAreCountedAtExitAndReachTheQueueAfterARestart_data() {
  QTest::addColumn<bool>("runtime");
  QTest::newRow("kept in the runtime folder") << true;
  QTest::newRow("no runtime folder: lost, and said so") << false;
}

void ExportFormTest::HeldLinesAreCountedAtExitAndReachTheQueueAfterARestart() {
  QFETCH(bool, runtime);
  test::TempFolder run;
  // The runtime folder of this case, the process's own again afterwards.
  struct TRuntime {
    // isNull tells an unset variable from an empty one, so the destructor restores exactly the
    // process's own state.
    QByteArray Old = qgetenv("XDG_RUNTIME_DIR");
    ~TRuntime() {
      if (Old.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
      else
        qputenv("XDG_RUNTIME_DIR", Old);
    }
  } restore;
  if (runtime) {
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(run.Path()));
  } else {
    qunsetenv("XDG_RUNTIME_DIR");
  }
  test::TestEnv t;
  EnsureFolders(t.env);
  auto stores = std::make_unique<TStores>();
  stores->RoomEst[1].Use = kUseCultivating;
  TExportEst est;
  est.Use = 1;  // queued, not sent: no URL
  est.Site = "s";
  QVERIFY(WriteExportEst(t.env, est));
  const auto closing = [&](TExporter& exporter, int k, std::string* lines) {
    TRecDat r{};
    r.Time = t.env.Now() + k * 5 * kMinute;
    r.Item[kAirTemperature] = {1, 20.f + k, 21.f, 19.f};
    r.Item[kHumidity] = {1, 80.f, 81.f, 79.f};
    // When lines is given, the lines this closing should produce are appended to it.
    if (lines != nullptr) AppendRecordLines(*lines, "s", 1, stores->RoomEst[1], r);
    exporter.RecordClosed(1, r);
  };
  std::string expected;
  // The shell makes the exporter itself, so the queue path is built here from the export folder.
  const std::string queue = GetExportFolder(t.env) + "queue.lp";
  QString question;
  {
    // The shell lives only to the closing brace; destroying it is the program's exit.
    TAppShell shell(t.env, *stores);
    // The queue's folder stops taking lines (as a folder made unchangeable does).
    std::filesystem::remove(queue);
    std::filesystem::create_directory(queue);
    closing(*shell.Exporter, 1, &expected);
    closing(*shell.Exporter, 2, &expected);
    shell.Main->UpdateStatusBar();
    auto* notice = shell.Main->statusBar()->findChild<QLabel*>(QStringLiteral("StsExport"));
    QCOMPARE(notice->text(), QStringLiteral("DB送信：キュー書込失敗（2件を保持中）"));
    TBoxAnswers boxes;
    // Closing the main window asks a question about the held lines; the box answerer clicks OK and
    // keeps its text.
    shell.Main->close();
    QTRY_COMPARE(boxes.seen.size(), 1);
    question = boxes.seen[0];
  }
  const QString count = QStringLiteral("送信キューに書き込めていない記録が2件あります。");
  // The question states the count of 2 and differs by whether a runtime folder can keep the lines.
  QVERIFY2(question.contains(count + (runtime ? QStringLiteral("次の起動時に書き込みます")
                                              : QStringLiteral("終了するとこの記録は失われます"))),
           qPrintable(question));
  std::string log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
  QVERIFY2(
      log.find(runtime ? "Export: 送信キューに書き込めなかった 2 件を次の起動に引き継ぎます"
                       : "Export: 送信キューに書き込めなかった 2 件は保存できず失われました") !=
          std::string::npos,
      log.c_str());
  // The next start, with the folder writable again: what was kept goes first.
  std::filesystem::remove(queue);
  // The next start's closing must be written after whatever was carried over.
  std::string after;
  {
    TAppShell shell(t.env, *stores);
    closing(*shell.Exporter, 3, &after);
    QCOMPARE(shell.Exporter->Unwritten(), int64_t{0});
  }
  // With a runtime folder, the kept lines come before the new one; without it, only the new one is
  // written.
  QCOMPARE(test::ReadFile(queue), (runtime ? expected : std::string()) + after);
  log = test::ReadFile(GetLogFilePath(t.env, t.env.Now()));
  // The carry-over is logged only when there was something to carry.
  QCOMPARE(log.find("Export: 前回送信キューに書き込めなかった 2 件を引き継ぎました") !=
               std::string::npos,
           runtime);
}

void ExportFormTest::FailuresAreSaidInWords() {
  TFormRig rig;
  // A port nobody listens on.
  QTcpServer closed;
  // Listening on port 0 and closing again leaves a port nothing listens on, so the connection is
  // refused.
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  const QString url = QStringLiteral("http://127.0.0.1:%1/write?db=uecs").arg(port);
  closed.close();
  rig.form.show();
  rig.form.EUrl->setText(url);
  QTest::mouseClick(rig.form.BBTest, Qt::LeftButton);
  QTRY_COMPARE(
      rig.form.LTest->text(),
      QStringLiteral(
          "接続できません (接続を拒否されました。データベースが動いているか確かめてください)"));
  rig.stores->RoomEst[1].Use = kUseCultivating;
  TExportEst est;
  est.Use = 1;
  est.Url = url.toStdString();
  rig.exporter.Apply(est);
  TRecDat r{};
  r.Time = rig.t.env.Now();
  r.Item[kAirTemperature] = {1, 20.f, 21.f, 19.f};
  rig.exporter.RecordClosed(1, r);
  // Waiting turns true once a failed send is waiting for its retry.
  QTRY_VERIFY(rig.exporter.Sender().Waiting());
  QVERIFY(rig.exporter.StatusText().startsWith(QStringLiteral("DB送信：送信失敗")));
  const std::string log = test::ReadFile(GetLogFilePath(rig.t.env, rig.t.env.Now()));
  QVERIFY2(log.find("Export: 送信失敗: http://127.0.0.1:" + std::to_string(port) +
                    " (接続を拒否されました") != std::string::npos,
           log.c_str());
  // The refusal reason also reaches the dialog's waiting line.
  QTRY_VERIFY(rig.form.LWaiting->text().contains(QStringLiteral("接続を拒否されました")));
}

void ExportFormTest::OkDuringAnOutageKeepsOneFailureLineAndTheRecoveryIsLogged() {
  TFormRig rig;
  // Every request fails with 503 until Answer changes the status.
  TFakeDatabase db("503 Service Unavailable");
  rig.stores->RoomEst[1].Use = kUseCultivating;
  TExportEst est;
  est.Use = 1;
  est.Url = db.Url().toStdString();
  rig.exporter.Apply(est);
  TRecDat r{};
  r.Time = rig.t.env.Now();
  r.Item[kAirTemperature] = {1, 20.f, 21.f, 19.f};
  rig.exporter.RecordClosed(1, r);
  QTRY_VERIFY(rig.exporter.Sender().Waiting());
  // The grower opens the dialog and presses OK with the same settings; the next try fails too.
  rig.form.show();
  const int before = db.requests;
  QTest::mouseClick(rig.form.BBOk, Qt::LeftButton);
  // OK with unchanged settings triggers another try, which fails too.
  QTRY_VERIFY(db.requests > before && rig.exporter.Sender().Waiting());
  db.Answer("204 No Content");
  // RetryNow skips the wait before the next try.
  rig.exporter.Sender().RetryNow();
  QTRY_COMPARE(rig.exporter.Queue().Waiting(), int64_t{0});
  const std::string log = test::ReadFile(GetLogFilePath(rig.t.env, rig.t.env.Now()));
  const size_t first = log.find("Export: 送信失敗");
  QVERIFY(first != std::string::npos);
  // Searching on from one past the first match finds no second failure line, even though two sends
  // failed.
  QVERIFY2(log.find("Export: 送信失敗", first + 1) == std::string::npos, log.c_str());
  // The recovery line follows the single failure line.
  QVERIFY2(log.find("Export: 送信再開", first) != std::string::npos, log.c_str());
}

void ExportFormTest::ABackfillResumedAtStartShowsItsOutcomeInTheDialogOpenedLater() {
  test::TestEnv t;
  EnsureFolders(t.env);
  auto stores = std::make_unique<TStores>();
  stores->RoomEst[1].Use = kUseCultivating;
  std::filesystem::copy_file(VELK_FIXTURES "/export/Room1_bom.TDB",
                             GetMonthFilePath(t.env, 1, t.env.Now()));
  // An earlier run stopped at the start of this month's file of room 1.
  const TDateParts now = DecodeDateTime(t.env.Now());
  // The backfill position names this month's file as year*100+month, e.g. 202011, and room 1 with
  // zero offsets, so Start resumes from that file's beginning.
  test::WriteFile(GetExportFolder(t.env) + "backfill",
                  FormatBackfillPos({now.Year * 100 + now.Month, 1, 0, 0}));
  TExporter exporter(t.env, *stores);
  exporter.Start();
  // Start resumes the unfinished backfill, and the wait lasts until it is done.
  QTRY_VERIFY(!exporter.Resuming());
  TExportForm form(exporter, nullptr);
  form.show();
  // Three records and two memos.
  QCOMPARE(form.LTest->text(),
           QStringLiteral("中断した過去データ送信を再開し、完了しました: 5 件"));
}

}  // namespace velk

QTEST_MAIN(velk::ExportFormTest)
#include "export_form_test.moc"
