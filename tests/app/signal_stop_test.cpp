// SPDX-License-Identifier: MIT
// The real program, stopped by a signal from the system: it ends as the exit button ends it,
// without the question. A line that waits for the disk (taken over from the last run's spill
// file, its month file blocked by a folder of that name) is written when the file can take it by
// then, and otherwise kept in the spill file for the next start.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "base/file_io.h"
#include "store/month_files.h"
#include "store/pending_spill.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {
namespace {

constexpr char kWaitingLine[] = "T,2020/11/13 09:05,21.5,22,21,\r\n";

// Every line of the log folder's files.
std::string AllLogText(const TAppEnv& env) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(GetLogFolder(env), ec)) {
    text += test::ReadFile(entry.path().string());
  }
  return text;
}

quint16 FreeUdpPort() {
  QUdpSocket probe;
  probe.bind(QHostAddress::LocalHost, 0);
  return probe.localPort();
}

}  // namespace

class SignalStopTest : public QObject {
  Q_OBJECT
 private slots:
  void aStopSignalEndsTheRunAsTheExitButtonDoes_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("fileFreed");  // the month file can take the waiting line by the stop
    QTest::newRow("SIGTERM, file still blocked") << int{SIGTERM} << false;
    QTest::newRow("SIGINT, file freed") << int{SIGINT} << true;
    QTest::newRow("SIGHUP, file freed") << int{SIGHUP} << true;
  }

  void aStopSignalEndsTheRunAsTheExitButtonDoes() {
    QFETCH(int, signal);
    QFETCH(bool, fileFreed);
    test::TempFolder app;
    test::TempFolder runtime;
    SystemClock clock;
    TAppEnv env;
    env.ClockSource = &clock;
    env.AppFolder = app.Path();

    // What the last run could not write: one record line for room 1's month file, which a
    // folder of the same name keeps from being written (whoever runs the test).
    TPendingWrites last;
    const std::string monthFile = GetMonthFilePath(env, 1, EncodeDateTime(2020, 11, 13, 9, 5, 0));
    last.Lines.push_back({TPendingKind::MonthRecord, 1, monthFile, kWaitingLine});
    const std::string spill = PendingSpillPath(runtime.Path(), app.Path());
    test::WriteFile(spill, FormatPendingSpill(env, last));
    std::filesystem::create_directories(monthFile);

    QProcess run;
    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    penv.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.Path()));
    penv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(penv);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral(VELK_PROGRAM),
              {QStringLiteral("--app-dir"), QString::fromStdString(app.Path()),
               QStringLiteral("--udp-port"), QString::number(FreeUdpPort())});
    QVERIFY(run.waitForStarted(10000));

    // Running once the start-up load has taken the waiting line over.
    QElapsedTimer waited;
    waited.start();
    while (AllLogText(env).find("前回書き込めなかった記録を引き継ぎました") == std::string::npos) {
      QVERIFY2(waited.elapsed() < 30000, "the start-up load did not take the spill file over");
      QVERIFY(run.state() == QProcess::Running);
      QTest::qWait(100);
    }
    if (fileFreed) std::filesystem::remove(monthFile);
    ::kill(static_cast<pid_t>(run.processId()), signal);

    QVERIFY(run.waitForFinished(20000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const std::string log = AllLogText(env);
    QVERIFY2(log.find("System Shutdown.") != std::string::npos, log.c_str());
    if (fileFreed) {
      QCOMPARE(test::ReadFile(monthFile), std::string(kWaitingLine));
      QVERIFY(!FileExists(spill));
    } else {
      QVERIFY(test::ReadFile(spill).find(kWaitingLine) != std::string::npos);
    }
  }
};

}  // namespace velk

QTEST_MAIN(velk::SignalStopTest)
#include "signal_stop_test.moc"
