// SPDX-License-Identifier: MIT
// The alarms as the grower meets them: the red band with its lines and "確認", the tray icon,
// the beep, the events and log lines of a raise and a clear.
#include "alarms/alarm_monitor.h"

#include "alarms/notifier.h"

#include <QGlyphRun>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QWidget>
#include <memory>

#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/faulty_files.h"
#include "support/http_sink.h"
#include "support/test_env.h"

namespace velk {

class AlarmMonitorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TLiveValueTable> table_;
  std::unique_ptr<TAlarmMonitor> monitor_;
  std::vector<std::pair<int, TEventBase>> events_;

  // `seconds` once-a-second evaluations with room 1's temperature at `value`.
  void Run(int seconds, double value) {
    for (int i = 0; i < seconds; ++i) {
      table_->Cell[1][1].Valid = 1;
      table_->Cell[1][1].Hold = kCCMHoldSeconds;  // a datagram every second
      table_->Cell[1][1].Value = value;
      monitor_->Evaluate();
      t_->clock.AdvanceSeconds(1);
    }
  }

 private slots:
  void init() {
    t_ = std::make_unique<test::TestEnv>(EncodeDateTime(2026, 12, 11, 2, 41, 0));
    QVERIFY(EnsureFolders(t_->env));
    stores_ = std::make_unique<TStores>();
    for (int n = 0; n < kRoomSlots; ++n) SetDefaultRoomEst(n, stores_->RoomEst[n]);
    stores_->RoomEst[1].Use = kUseCultivating;
    stores_->RoomEst[1].Data[1].LowerLimit = 5;
    stores_->RoomEst[1].Data[1].UpperLimit = 30;
    table_ = std::make_unique<TLiveValueTable>();
    ClearCCMTable(*table_);
    monitor_ = std::make_unique<TAlarmMonitor>(t_->env, *stores_, *table_);
    monitor_->Settings().Room[1].Use[1] = 1;
    monitor_->Settings().Room[1].Delay = 1;
    monitor_->Settings().Notify.Beep = 1;
    events_.clear();
    monitor_->SetEventSink([this](int slot, const TEventBase& e) { events_.push_back({slot, e}); });
  }
  void cleanup() { monitor_.reset(); }

  void BandShowsTheLineUntilTheAlarmClears() {
    QWidget window;  // the band in a window, as the main window holds it
    TAlarmBand* band = monitor_->Band();
    band->setParent(&window);
    window.show();
    Run(59, 3.2);
    QVERIFY(band->isHidden());
    QVERIFY(!monitor_->TrayRed());
    Run(1, 3.2);
    QVERIFY(band->isVisible());
    QCOMPARE(band->LAlarm->text(), QStringLiteral("警報 1号棟 気温 3.2 ℃ 下限 5.0 未満 02:41から"));
    QVERIFY(monitor_->TrayRed());
    QVERIFY(monitor_->Tray()->toolTip().contains(QStringLiteral("警報 1件")));
    QVERIFY(monitor_->Beeping());
    QCOMPARE(monitor_->BeepCount(), 1);  // the first beep comes with the alarm
    Run(1, 2.8);                         // the line follows the newest value
    QCOMPARE(band->LAlarm->text(), QStringLiteral("警報 1号棟 気温 2.8 ℃ 下限 5.0 未満 02:41から"));

    // "確認" stops the beep; the band stays.
    QVERIFY(band->BBAck->isEnabled());
    QTest::mouseClick(band->BBAck, Qt::LeftButton);
    QVERIFY(!monitor_->Beeping());
    QVERIFY(band->isVisible());
    QVERIFY(!band->BBAck->isEnabled());
    QVERIFY(monitor_->TrayRed());

    Run(60, 10);
    QVERIFY(band->isHidden());
    QVERIFY(!monitor_->TrayRed());
    QCOMPARE(monitor_->Tray()->toolTip(), QStringLiteral("UECS-VELK"));
  }

  // The band draws "℃" in the face of its Japanese text, as the grid does, not as a Latin "°C".
  void BandDrawsTheUnitInTheJapaneseFace() {
    const QFont font = monitor_->Band()->LAlarm->font();
    auto face = [&font](const QString& text) {
      QTextLayout layout(text, font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      return runs.size() == 1 ? runs[0].rawFont().familyName() : QStringLiteral("mixed");
    };
    QCOMPARE(face(QStringLiteral("℃")), face(QStringLiteral("気温")));
    QVERIFY(font.bold());
  }

  void RaiseAndClearBecomeEventsAndLogLines() {
    Run(60, 3.2);
    Run(60, 10);
    QCOMPARE(events_.size(), size_t{2});
    QCOMPARE(events_[0].first, 1);
    QCOMPARE(QString::fromStdString(events_[0].second.Text),
             QStringLiteral("警報: 気温 3.2℃ 下限5.0未満"));
    QCOMPARE(QString::fromStdString(events_[1].second.Text), QStringLiteral("警報解除: 気温"));
    QVERIFY(events_[0].second.Date > 0);
    const QString log =
        QString::fromStdString(test::ReadFile(GetLogFilePath(t_->env, t_->env.Now())));
    QVERIFY(log.contains(QStringLiteral("Alarm: 1号棟 警報: 気温 3.2℃ 下限5.0未満")));
    QVERIFY(log.contains(QStringLiteral("Alarm: 1号棟 警報解除: 気温")));
  }

  void FlappingOnlyReachesTheLog() {
    for (int i = 0; i < 10; ++i) {
      Run(60, 3.2);
      Run(60, 10);
    }
    // The first raise and clear, and the first recurrence with its clear.
    QCOMPARE(events_.size(), size_t{4});
    QCOMPARE(QString::fromStdString(events_[2].second.Text),
             QStringLiteral("警報: 気温 3.2℃ 下限5.0未満（1時間以内に再発）"));
    const QString log =
        QString::fromStdString(test::ReadFile(GetLogFilePath(t_->env, t_->env.Now())));
    QCOMPARE(log.count(QStringLiteral("Alarm: 1号棟 警報: 気温")), 10);
  }

  // Every raise and clear reaches the channels, also a second raise within the hour: the newest
  // message delivered always tells the alarm's state. The clear carries the value at the clear.
  void EveryRaiseAndClearIsSent() {
    test::THttpSink sink;
    QVERIFY(sink.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir queue;
    monitor_->Settings().Notify.Webhook = sink.Url(QStringLiteral("/hook")).toStdString();
    TNotifier notifier(t_->env, monitor_->Settings().Notify, queue.path());
    monitor_->SetNotifier(&notifier);
    Run(60, 3.2);  // raised
    Run(60, 10);   // cleared
    Run(360, 10);  // six minutes later
    Run(60, 2.5);  // raised again within the hour
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 3, 5000);
    QStringList states;
    for (const QByteArray& b : sink.Bodies) {
      states << QJsonDocument::fromJson(b).object().value("state").toString();
    }
    QCOMPARE(states, (QStringList{"raised", "cleared", "raised"}));
    const QJsonObject cleared = QJsonDocument::fromJson(sink.Bodies[1]).object();
    QCOMPARE(cleared.value("value").toDouble(), 10.0);
    QCOMPARE(events_.size(), size_t{3});  // the recurrence, marked
    QVERIFY(monitor_->TrayRed());
    monitor_->SetNotifier(nullptr);
  }

  // A restart goes on with an alarm that stands instead of sending it again; its clear is sent.
  void RestartKeepsTheRaisedAlarm() {
    test::THttpSink sink;
    QVERIFY(sink.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir queue;
    const std::string stateFile = queue.path().toStdString() + "/raised.txt";
    monitor_->Settings().Notify.Webhook = sink.Url(QStringLiteral("/hook")).toStdString();
    auto notifier = std::make_unique<TNotifier>(t_->env, monitor_->Settings().Notify, queue.path());
    monitor_->SetNotifier(notifier.get());
    monitor_->SetStateFile(stateFile);
    Run(60, 3.2);
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 1, 5000);
    // Acknowledged before the end: a message still on its way would rightly be sent again.
    QTRY_COMPARE_WITH_TIMEOUT(notifier->Pending(), 0, 5000);
    // The program ends and starts again.
    monitor_.reset();
    notifier.reset();
    monitor_ = std::make_unique<TAlarmMonitor>(t_->env, *stores_, *table_);
    monitor_->Settings().Room[1].Use[1] = 1;
    monitor_->Settings().Room[1].Delay = 1;
    monitor_->Settings().Notify.Webhook = sink.Url(QStringLiteral("/hook")).toStdString();
    notifier = std::make_unique<TNotifier>(t_->env, monitor_->Settings().Notify, queue.path());
    monitor_->SetNotifier(notifier.get());
    monitor_->SetStateFile(stateFile);
    QVERIFY(monitor_->TrayRed());  // standing at once
    QCOMPARE(monitor_->Lines().size(), size_t{1});
    Run(120, 3.0);
    QTest::qWait(300);
    QCOMPARE(sink.Bodies.size(), 1);  // not raised again
    Run(60, 10);
    QTRY_COMPARE_WITH_TIMEOUT(sink.Bodies.size(), 2, 5000);
    QCOMPARE(QJsonDocument::fromJson(sink.Bodies[1]).object().value("state").toString(),
             QStringLiteral("cleared"));
    monitor_->SetNotifier(nullptr);
    monitor_.reset();
  }

  // A state the folder did not take is written once it takes files again, so that a restart
  // neither raises an alarm a second time nor shows one that cleared.
  void StateIsWrittenOnceTheFolderWorksAgain() {
    QTemporaryDir dir;
    const std::string stateFile = dir.path().toStdString() + "/raised.txt";
    test::LockedFiles files;
    files.Locked = true;
    t_->env.Files = &files;
    monitor_->SetStateFile(stateFile);
    Run(60, 3.2);  // raised while the folder is read-only
    files.Locked = false;
    Run(1, 3.2);
    TAlarmState saved;
    ClearAlarmState(saved);
    QCOMPARE(RestoreRaisedAlarms(saved, test::ReadFile(stateFile)), 1);
    files.Locked = true;
    Run(60, 10);  // cleared while read-only again
    QVERIFY(!test::ReadFile(stateFile).empty());
    files.Locked = false;
    Run(1, 10);
    QCOMPARE(test::ReadFile(stateFile), std::string());
    monitor_ = std::make_unique<TAlarmMonitor>(t_->env, *stores_, *table_);
    monitor_->SetStateFile(stateFile);
    QVERIFY(monitor_->Lines().empty());
    t_->env.Files = nullptr;
  }

  // What keeps the notices from going out shows in the band, also while no alarm stands.
  void NotifyTroubleShowsInTheBand() {
    QWidget window;
    TAlarmBand* band = monitor_->Band();
    band->setParent(&window);
    window.show();
    band->SetTrouble(QStringLiteral("通知: メールが届きません"));
    QVERIFY(band->isVisible());
    QVERIFY(band->LTrouble->isVisible());
    QVERIFY(!band->BBAck->isVisible());
    band->SetTrouble({});
    QVERIFY(band->isHidden());
  }

  void NoBeepWhenOff() {
    monitor_->Settings().Notify.Beep = 0;
    Run(60, 3.2);
    QVERIFY(monitor_->TrayRed());
    QVERIFY(!monitor_->Beeping());
    QCOMPARE(monitor_->BeepCount(), 0);
  }

  void HistoryOnlyRaisesNothing() {
    t_->env.HistoryOnly = true;
    Run(120, 3.2);
    QVERIFY(!monitor_->TrayRed());
    QVERIFY(events_.empty());
  }
};

}  // namespace velk

QTEST_MAIN(velk::AlarmMonitorTest)
#include "alarm_monitor_test.moc"
