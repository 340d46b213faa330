// SPDX-License-Identifier: MIT
// The real windows in their real order over a temporary application folder and a fake clock:
// start-up ticks, the load of fixture monthly files, datagrams over loopback, a 5-minute closing,
// the header and status bar, the history-only instance and the exit question.
#include <qcustomplot.h>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "acquisition/ccm_ctrl_form.h"
#include "analysis/condition_form.h"
#include "app/about_form.h"
#include "app/app_shell.h"
#include "app/ui_main.h"
#include "app/velk_application.h"
#include "base/date_format.h"
#include "base/file_io.h"
#include "base/text_encoding.h"
#include "export/export_form.h"
#include "export/exporter.h"
#include "settings/setting_form.h"
#include "settings/settings_files.h"
#include "store/month_files.h"
#include "store/record_csv.h"
#include "store/system_log.h"
#include "support/test_env.h"
#include "views/add_event.h"
#include "views/now_status_form.h"
#include "views/past_status_form.h"
#include "views/sun_times.h"
#include "web/web_server.h"
#include "web/web_settings.h"

namespace velk {

// Stands in for the browser: the addresses the program asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Each address handed to Open, as text and in call order; the service-notice test checks that
  // exactly one arrives across two notices.
  QStringList Opened;
 public slots:
  // QDesktopServices::setUrlHandler finds this slot by the name "Open" at run time, so it must
  // stay a public slot with this name and a const QUrl& parameter.
  void Open(const QUrl& url) { Opened << url.toString(); }
};

// Each test builds its own clock, folder, stores and shell through Build. cleanup takes them down
// shell first, because the shell holds references into the stores and the environment.
class AppShellTest : public QObject {
  Q_OBJECT

 private:
  // Owns the fake clock, the temporary folder and the environment. It is declared first and reset
  // last, since the stores and the shell are used against it.
  std::unique_ptr<test::TestEnv> t_;
  // Passed to the shell by reference, so it must outlive shell_. Restart therefore resets shell_
  // before it replaces this.
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TAppShell> shell_;
  // Every splash message in arrival order, with "<hidden>" for each hide. The start-up test
  // indexes into it: 19 messages for 19 idle ticks, then the load's messages from index 20.
  QStringList splash_;

  // Converts with QString::fromStdString, which reads the bytes as UTF-8, so the Japanese texts
  // compare correctly against QStringLiteral.
  static QString Q(const std::string& s) { return QString::fromStdString(s); }
  // Reads the log file that GetLogFilePath picks for the clock's current time, so moving the clock
  // can change which file is read.
  std::string LogText() const { return test::ReadFile(GetLogFilePath(t_->env, t_->env.Now())); }

  // Settings of a small site: room 1 cultivating since 2020/10/22, room 2 paused.
  void WriteSettings() {
    // QVERIFY returns only from this helper on failure, so Build still goes on to Restart; the
    // failure is already recorded for the test.
    QVERIFY(EnsureFolders(t_->env));
    // The same latitude and longitude are passed to CalcSunTimes in the header test, so the two
    // places must change together.
    TSiteEst site{35.6895, 139.6917, 0, 0};
    WriteSiteEst(t_->env, site);
    // Only rooms 1 and 2 get settings. The closing test depends on this when it expects no Room3
    // monthly file.
    for (int n = 1; n <= 2; ++n) {
      TRoomEst room;
      SetDefaultRoomEst(n, room);
      // Room 1 cultivating and room 2 paused: after a closing, both get monthly files, but only
      // room 1 gets CSV lines.
      room.Use = n == 1 ? kUseCultivating : kUsePaused;
      // From 2020/10/22 to the default start on 11/13 is 22 days. Counting the begin day as day 1
      // gives day 23, shown as "3週2日 / 23日目".
      room.BeginDate = EncodeDate(2020, 10, 22);
      WriteRoomEst(t_->env, n, room);
    }
    // History for the start-up load to read. The start-up test's 19.0 ℃ at 10:00 comes from this
    // file.
    std::filesystem::copy_file(VELK_FIXTURES "/app/Room1_202011.TDB",
                               GetRcdFolder(t_->env) + "/Room1_202011.TDB");
  }

  // Binding to port 0 makes the system assign an unused port. The probe closes on return, which
  // frees the port for the shell's listener.
  quint16 FreePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
  }

  // The default start, 10:07:30, lies inside a period, so the next closing falls at 10:10.
  // HistoryOnly is set before the settings are written and the shell is built, so the shell is
  // constructed in that mode.
  void Build(bool historyOnly, TDateTime start = EncodeDateTime(2020, 11, 13, 10, 7, 30)) {
    t_ = std::make_unique<test::TestEnv>(start);
    t_->env.HistoryOnly = historyOnly;
    WriteSettings();
    Restart();
  }

  // A new process over the same folder and clock.
  void Restart() {
    // The old shell goes first: it still refers to the old stores_ and would destroy itself
    // against freed stores if they were replaced before it.
    shell_.reset();
    stores_ = std::make_unique<TStores>();
    shell_ = std::make_unique<TAppShell>(t_->env, *stores_);
    // The port is chosen before any tick, because the listener only binds in the running phase
    // after the load.
    shell_->CCMCtrl->SetPort(FreePort());
    // Record the splash messages on their way to the splash window.
    TAboutForm* about = shell_->About;
    // The hook captures the about window of this shell only. Each Restart installs a new hook, so
    // the pointer never outlives its shell. Forwarding the message keeps the splash window
    // behaving as it would without the hook.
    shell_->CCMCtrl->SetSplashMessage([this, about](bool show, const std::string& text) {
      splash_ << (show ? Q(text) : QStringLiteral("<hidden>"));
      about->ShowSplashMessage(show, Q(text));
    });
    // Shown so that isVisible, close and grab behave as they do for a real window.
    shell_->Main->show();
  }

  // Calls the timer handler directly instead of waiting for a real timer, so time moves only when
  // a test sets or advances t_->clock.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) shell_->CCMCtrl->ComTimerTimer();
  }
  // The 20th tick begins the start-up load, which runs in steps of the event loop.
  void StartUp() {
    // After the 20th tick starts the load, QTRY_VERIFY spins the event loop, which runs the load's
    // steps until StoresLoaded is true or the default timeout passes.
    Tick(20);
    QTRY_VERIFY(shell_->CCMCtrl->StoresLoaded());
  }
  // Ticks until the next once-a-second step has run.
  void Second() { Tick(10 - shell_->CCMCtrl->Cycle().TickCount); }

  // Sends one datagram from an unbound socket to the loopback port, where the shell's listener
  // picks it up through the event loop.
  void SendCCM(quint16 port, const QByteArray& datagram) {
    QUdpSocket sender;
    sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
  }

  // 21.5 ℃ for room 1 during the running period, then the 10:10 closing.
  void ReceiveAReadingAndCloseThePeriod() {
    // One tick moves from the load into the running phase, which starts the listener. A datagram
    // sent before that would not be received.
    Tick(1);
    SendCCM(
        shell_->CCMCtrl->Port(),
        "<UECS><DATA type=\"InAirTemp\" room=\"1\" region=\"0\" order=\"0\">21.5</DATA></UECS>");
    // Waits until the event loop has delivered the datagram before the second step uses it.
    QTRY_COMPARE(shell_->CCMCtrl->Receiver().RecvCounter, 1);
    Second();
    // 300 ms past the 10:10 boundary, so the following step closes the period holding the 21.5
    // reading.
    t_->clock.Set(EncodeDateTime(2020, 11, 13, 10, 10, 0, 300));
    Second();
  }

  // Answers the next modal box with the given button, noting the texts the user saw.
  QString boxText_;
  QString cancelCaption_;
  // A zero-delay timer set before the call that opens the box fires inside the box's own event
  // loop. If no modal box is active it does nothing, and the check after the call then fails.
  void AnswerNextBox(QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      boxText_ = box->text();
      cancelCaption_ = box->button(QMessageBox::Cancel)->text();
      box->button(button)->click();
    });
  }

 private slots:
  // Loaded once for the whole run, so the Japanese texts in every comparison match.
  void initTestCase() { LoadJapaneseTranslations(*QCoreApplication::instance()); }

  // Also called inside tests that build twice, so that one instance's shell is gone before the
  // next Build.
  void cleanup() {
    shell_.reset();
    stores_.reset();
    t_.reset();
    splash_.clear();
  }

  void startUpTicksLoadTheStoresBehindTheSplash() {
    Build(false);
    Tick(19);
    // Before the 20th tick the splash still shows the initialising message, one message per tick.
    QVERIFY(shell_->About->isVisible());
    QCOMPARE(shell_->About->Message(), QStringLiteral("初期化中・・・"));
    QCOMPARE(splash_.size(), 19);
    Tick(1);  // the 20th tick begins the load
    QTRY_VERIFY(shell_->CCMCtrl->StoresLoaded());
    QVERIFY(!shell_->About->isVisible());
    // The load sends three messages per room, starting at index 20: room 5's event step lands at
    // 20 + 3×4 + 2 = 34. All five room slots are loaded, even though only two have settings.
    QCOMPARE(splash_.at(20), QStringLiteral("データ読込中：部屋No.1"));
    QCOMPARE(splash_.at(21), QStringLiteral("データチェック中：部屋No.1"));
    QCOMPARE(splash_.at(22), QStringLiteral("イベント読込中：部屋No.1"));
    QCOMPARE(splash_.at(34), QStringLiteral("イベント読込中：部屋No.5"));
    QCOMPARE(splash_.last(), QStringLiteral("<hidden>"));

    // At 10:07:30 the grid runs 10:10 (running period), 10:05 (empty), 10:00, 09:55, 09:50.
    const TRoomDat& room1 = stores_->Dat(1);
    QCOMPARE(Q(FormatDateTime(kFmtRecordTime, room1.Rec[1].Time)),
             QStringLiteral("2020/11/13 10:05"));
    // Valid 0 marks the 10:05 slot as empty: the fixture holds nothing for it, and nothing arrived
    // before the start.
    QCOMPARE(int(room1.Rec[1].Item[1].Valid), 0);
    QCOMPARE(Q(FormatDateTime(kFmtRecordTime, room1.Rec[2].Time)),
             QStringLiteral("2020/11/13 10:00"));
    QCOMPARE(Q(FormatDateTime(kFmtRecordTime, room1.Rec[4].Time)),
             QStringLiteral("2020/11/13 09:50"));
    QCOMPARE(room1.Rec[2].Item[1].Avg, 19.0f);
    QCOMPARE(stores_->RoomInfo[1].RecCount, 3);
    QCOMPARE(Q(stores_->RoomEvent[1].Event[0].Text), QStringLiteral("定植日"));
  }

  void datagramsOverLoopbackReachTheLiveRecordAndTheMonitor() {
    Build(false);
    StartUp();
    // The first tick after the load is the running phase, in which the listener binds the port.
    Tick(1);  // running phase: the listener starts
    QVERIFY(shell_->CCMCtrl->ListenerActive());
    QCOMPARE(int(shell_->CCMCtrl->Status().NetActive), 1);
    const quint16 port = shell_->CCMCtrl->Port();
    // Twelve datagrams inside one second step, so the status bar then reports 12 per second.
    for (int i = 0; i < 12; ++i) {
      SendCCM(port,
              "<?xml version=\"1.0\"?><UECS ver=\"1.00-E10\"><DATA type=\"InAirTemp\" room=\"1\" "
              "region=\"0\" order=\"0\" priority=\"15\">23.5</DATA><IP>192.168.1.64</IP></UECS>");
    }
    QTRY_COMPARE(shell_->CCMCtrl->Receiver().RecvCounter, 12);
    // The step takes the received value into the live record Rec[0], stamped with the clock's
    // current time.
    Second();
    const TRecDat& live = stores_->Dat(1).Rec[0];
    QCOMPARE(int(live.Item[1].Valid), 1);
    QCOMPARE(live.Item[1].Avg, 23.5f);
    QCOMPARE(live.Time, t_->env.Now());
    shell_->Main->UpdateStatusBar();
    QCOMPARE(shell_->Main->StsBar[0]->text(), QStringLiteral("受信数: 12/s."));
    const auto* log = shell_->CCMCtrl->findChild<QPlainTextEdit*>(QStringLiteral("MLog"));
    QVERIFY(log);
    QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("127.0.0.1:<?xml")));
    // One more reading: the room's indicator lights for one tick and goes out on the next.
    SendCCM(port,
            "<UECS><DATA type=\"InAirTemp\" room=\"1\" region=\"0\" order=\"0\">24</DATA></UECS>");
    // After the step the counter starts again from zero, so this single datagram counts as 1.
    QTRY_COMPARE(shell_->CCMCtrl->Receiver().RecvCounter, 1);
    // The room's ● shows on the first tick after the reading and is gone by the next.
    Tick();
    QCOMPARE(shell_->Main->StsBar[1]->text(), QStringLiteral("1号棟: ●"));
    Tick();
    QCOMPARE(shell_->Main->StsBar[1]->text(), QStringLiteral("1号棟: "));
  }

  void aFiveMinuteBoundaryClosesARecordIntoTheFiles() {
    Build(false);
    StartUp();
    ReceiveAReadingAndCloseThePeriod();
    const TRoomDat& room1 = stores_->Dat(1);
    // The closing shifted the grid down by one: the 10:00 record, Rec[2] at start-up, is now
    // Rec[3].
    QCOMPARE(room1.Rec[1].Time, t_->env.Now());
    QCOMPARE(room1.Rec[1].Item[1].Avg, 21.5f);
    QCOMPARE(Q(FormatDateTime(kFmtRecordTime, room1.Rec[3].Time)),
             QStringLiteral("2020/11/13 10:00"));
    const std::string month = test::ReadFile(GetRcdFolder(t_->env) + "/Room1_202011.TDB");
    QVERIFY(month.find("T,2020/11/13 10:10,,,,21.5,21.5,21.5,") != std::string::npos);
    QVERIFY(FileExists(GetRcdFolder(t_->env) + "/Room2_202011.TDB"));  // paused rooms record too
    QVERIFY(!FileExists(GetRcdFolder(t_->env) + "/Room3_202011.TDB"));
    std::string csv;
    // The record CSV is read in CP932 and converted to UTF-8 before searching for the
    // Japanese-free stamp line.
    Cp932ToUtf8(test::ReadFile(GetRecordCsvPath(t_->env, 1)), csv);
    QVERIFY(csv.find("2020/11/13 10:10,,,,21.5,21.5,21.5,") != std::string::npos);
    QVERIFY(!FileExists(GetRecordCsvPath(t_->env, 2)));  // only cultivating rooms get CSV lines
  }

  // Restarted in the minute of a closing, after it: the period is not closed a second time, and
  // the record of the first run stays the newest, with its values.
  void aRestartInTheMinuteOfAClosingKeepsItsOneRecord() {
    // The same scenario runs at two hours. Only the 23 o'clock run expects the 15:40 memo in the
    // CSV.
    for (const int hour : {15, 23}) {
      const auto at = [hour](int m, int s, int ms = 0) {
        return EncodeDateTime(2020, 11, 13, hour, m, s, ms);
      };
      // The run starts two seconds before the 55:00 boundary.
      Build(false, at(54, 58));
      StartUp();
      TEventBase memo;
      memo.Date = at(40, 0);
      memo.Text = "誘引";
      AddEvent(*stores_, t_->env, 1, memo);
      Tick(1);
      SendCCM(shell_->CCMCtrl->Port(),
              "<UECS><DATA type=\"InAirTemp\" room=\"1\" region=\"0\" "
              "order=\"0\">21.5</DATA></UECS>");
      QTRY_COMPARE(shell_->CCMCtrl->Receiver().RecvCounter, 1);
      Second();
      // Passing 55:00 in the first run closes the period once, holding 21.5.
      t_->clock.Set(at(55, 0, 300));
      Second();
      QCOMPARE(stores_->Dat(1).Rec[1].Item[1].Avg, 21.5f);

      // Seventeen seconds later in the same minute, a new shell over the same folder reloads the
      // stores from the files.
      t_->clock.Set(at(55, 17));
      Restart();
      StartUp();
      // Two steps give the new run the chance to close 55:00 again. The counts below require that
      // it does not.
      Second();
      Second();
      const std::string stamp = FormatDateTime(kFmtRecordTime, at(55, 0)) + ",";
      // The search restarts one character past each hit, so every occurrence counts, including
      // overlapping ones.
      const auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
        return n;
      };
      const std::string month = test::ReadFile(GetRcdFolder(t_->env) + "/Room1_202011.TDB");
      QCOMPARE(count(month, "T," + stamp), 1);
      std::string csv;
      Cp932ToUtf8(test::ReadFile(GetRecordCsvPath(t_->env, 1)), csv);
      QCOMPARE(count(csv, stamp), 1);
      QCOMPARE(count(csv, " 誘引"), hour == 23 ? 1 : 0);
      const TRoomDat& room1 = stores_->Dat(1);
      QCOMPARE(Q(FormatDateTime(kFmtRecordTime, room1.Rec[1].Time)), Q(stamp.substr(0, 16)));
      QCOMPARE(room1.Rec[1].Item[1].Valid, uint8_t{1});
      QCOMPARE(room1.Rec[1].Item[1].Avg, 21.5f);
      // Tears down this hour's run so the next Build starts from empty stores.
      cleanup();
    }
  }

  void closingsAndMemosAreQueuedForTheDatabaseAndItsDialogOpensFromTheSettings() {
    Build(false);
    TExportEst est = shell_->Exporter->Est();
    est.Use = 1;
    // Port 9 on loopback has no listener, so sends fail and the lines stay queued.
    est.Url = "http://127.0.0.1:9/write?db=uecs";  // nothing listens: the lines wait
    est.Site = "farm";
    // Applied before StartUp so that the closing and the memo are queued.
    shell_->Exporter->Apply(est);
    StartUp();
    ReceiveAReadingAndCloseThePeriod();
    AddEvent(*stores_, t_->env, 2, TEventBase{t_->env.Now(), "追肥", {}});
    const std::string queue = test::ReadFile(shell_->Exporter->Queue().QueuePath());
    QVERIFY(queue.find("uecs_event,room=2,room_name=栽培室2,site=farm text=\"追肥\"") !=
            std::string::npos);
    QVERIFY(queue.find("uecs,room=1,room_name=栽培室1,site=farm,key=air_temperature,item=気温,"
                       "unit=℃ avg=21.5,max=21.5,min=21.5 ") != std::string::npos);
    // The outage shows in the main window's status bar, not only in the log and the dialog.
    QTRY_VERIFY(shell_->Exporter->Sender().Waiting());
    shell_->Main->UpdateStatusBar();
    auto* notice = shell_->Main->findChild<QLabel*>(QStringLiteral("StsExport"));
    QVERIFY(notice != nullptr && !notice->isHidden());
    // Two waiting: one record line from the closing and one memo line.
    QCOMPARE(notice->text(), QStringLiteral("DB送信：送信失敗（2件待ち）"));
    auto* button = shell_->Setting->findChild<QPushButton*>(QStringLiteral("BBExport"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("データベース送信..."));
    button->click();
    QVERIFY(shell_->ExportForm->isVisible());
    shell_->ExportForm->reject();
  }

  void aBusyPortIsRetriedEveryTickButLoggedOnceAMinute() {
    Build(false);
    QUdpSocket blocker;
    // DontShareAddress makes the shell's bind on the same port fail for as long as the blocker
    // holds it.
    QVERIFY(
        blocker.bind(QHostAddress::AnyIPv4, shell_->CCMCtrl->Port(), QUdpSocket::DontShareAddress));
    StartUp();
    // 700 ticks with 0.1 s of clock after each one give 70 s, which is long enough to pass the
    // one-minute log interval once.
    for (int i = 0; i < 700; ++i) {  // 70 seconds of ticks
      Tick();
      t_->clock.AdvanceSeconds(0.1);
    }
    QVERIFY(!shell_->CCMCtrl->ListenerActive());
    QCOMPARE(int(shell_->CCMCtrl->Status().NetActive), 0);
    const std::string log = LogText();
    size_t lines = 0;
    for (size_t at = log.find("CCMCtrl: ネットワーク起動異常"); at != std::string::npos;
         at = log.find("CCMCtrl: ネットワーク起動異常", at + 1)) {
      ++lines;
    }
    QCOMPARE(lines, size_t{2});  // when it began, and once after a minute
    shell_->Main->UpdateStatusBar();
    QCOMPARE(shell_->Main->StsBar[0]->text(), QStringLiteral("受信できません"));
    // Once the port is free the next tick starts the listener.
    blocker.close();
    Tick();
    QVERIFY(shell_->CCMCtrl->ListenerActive());
  }

  void headerAndStatusBarShowTheRoom() {
    Build(false);
    // Runs one update of the main window directly, without the start-up load.
    shell_->Main->MainTimerTimer();
    QCOMPARE(shell_->Main->windowTitle(), QStringLiteral("UECS-VELK Ver.1.1.0.0"));
    QCOMPARE(shell_->Main->PItemName->text(), QStringLiteral("現在状況"));
    QCOMPARE(shell_->Main->CBRoom->currentText(), QStringLiteral("[No.1] 栽培室1(1-0-0)"));
    QCOMPARE(shell_->Main->CBRoom->itemText(0), QStringLiteral("ファイル："));
    QCOMPARE(shell_->Main->PNowTime->text(), QStringLiteral("2020年11月13日 10:07.30"));
    QCOMPARE(shell_->Main->PGrowTime->text(), QStringLiteral("3週2日 / 23日目"));
    double rise = 0, set = 0;
    // The expected texts come from the same calculation with the site's coordinates, so the check
    // follows whatever CalcSunTimes returns.
    CalcSunTimes(EncodeDate(2020, 11, 13), 9, 35.6895, 139.6917, 0, rise, set);
    QCOMPARE(shell_->Main->PSunrise->text(), Q(FormatDateTime(kFmtClock, rise)));
    QCOMPARE(shell_->Main->PSunset->text(), Q(FormatDateTime(kFmtClock, set)));
    QCOMPARE(shell_->Main->StsBar[0]->text(), QStringLiteral("受信できません"));
    QCOMPARE(shell_->Main->StsBar[1]->text(), QStringLiteral("1号棟: ×"));
    QCOMPARE(shell_->Main->StsBar[3]->text(), QString());
    // The file slot shows the default sun times of slot 0.
    shell_->Main->CBRoom->setCurrentIndex(0);
    shell_->Main->MainTimerTimer();
    QCOMPARE(shell_->Main->PSunrise->text(), QStringLiteral("06:32"));
    QCOMPARE(shell_->Main->PSunset->text(), QStringLiteral("16:47"));
    // Tabs change the title and the view.
    shell_->Main->TCMonItem->setCurrentIndex(4);
    QCOMPARE(shell_->Main->PItemName->text(), QStringLiteral("設定"));
    QVERIFY(LogText().find("System Start") != std::string::npos);
  }

  void aSearchResultOpensThePastChartOverItsPeriod() {
    Build(false);
    StartUp();
    Tick();
    shell_->Main->MainTimerTimer();
    // Emitted directly, as if a search result had been activated.
    emit shell_->Condition->PeriodActivated(EncodeDateTime(2020, 11, 13, 9, 50),
                                            EncodeDateTime(2020, 11, 13, 10, 0));
    QCOMPARE(shell_->Main->TCMonItem->currentIndex(), 1);
    TPastStatusForm* past = shell_->PastStatus;
    QCOMPARE(past->View().Slot, 1);
    QCOMPARE(past->View().Span, 1);
    // A one-day window that ends at midnight after the day the period falls on.
    QCOMPARE(past->View().WindowEnd, EncodeDate(2020, 11, 14));
    QVERIFY(past->MarkupBack->visible());
    // The band is the period found, and with no item checked the chart shows the condition's
    // item (the default condition judges the air temperature).
    QCOMPARE(past->MarkupBack->data()->at(0)->key, EncodeDateTime(2020, 11, 13, 9, 50));
    QCOMPARE(past->MarkupBack->data()->at(1)->key, EncodeDateTime(2020, 11, 13, 10, 0));
    QVERIFY(past->CBItem[kAirTemperature]->isChecked());
    QVERIFY(!past->LineSeries[kSerAvg]->data()->isEmpty());
    // The once-a-second updates keep the period and its band.
    for (int i = 0; i < 3; ++i) {
      Second();
      shell_->Main->MainTimerTimer();
    }
    QCOMPARE(past->View().WindowEnd, EncodeDate(2020, 11, 14));
    QVERIFY(past->MarkupBack->visible());
    QCOMPARE(past->CBItem[kAirTemperature]->text(), QStringLiteral("気温"));
  }

  void theExitQuestionCancelKeepsTheWindowOpen() {
    Build(false);
    // Set before close(), because close() blocks in the modal question until the timer answers it.
    AnswerNextBox(QMessageBox::Cancel);
    // close() returns false when the close event is ignored, which is what Cancel gives.
    QVERIFY(!shell_->Main->close());
    QVERIFY(shell_->Main->isVisible());
    QCOMPARE(boxText_, QStringLiteral("終了するとモニタリングや計測記録が停止します。\n"
                                      "UECS-VELKを終了してよろしいですか？"));
    QCOMPARE(cancelCaption_, QStringLiteral("キャンセル"));
    // Nothing is logged as shut down while the close was refused.
    QVERIFY(LogText().find("System Shutdown.") == std::string::npos);
    AnswerNextBox(QMessageBox::Ok);
    QVERIFY(shell_->Main->close());
    QVERIFY(LogText().find("System Shutdown.") != std::string::npos);
  }

  void aScreenshotAfterAClickThatOpensADialogShowsTheDialog() {
    // Built history-only, so no start-up ticks or listener interfere with the dialog.
    Build(true);
    const QString path = Q(t_->folder.Path() + "shot.png");
    // Closes the dialog once the picture is saved (or after a while, so that a fault fails
    // rather than hangs), noting where the dialog stood and what it looked like.
    QImage dialogPicture;
    QPoint dialogAt;
    QElapsedTimer waited;
    waited.start();
    QTimer closer;
    // Polls every 50 ms. It waits for the saved file and closes the dialog anyway after 8 s, so a
    // missing picture fails the test rather than blocking it.
    closer.setInterval(50);
    connect(&closer, &QTimer::timeout, this, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (!QFile::exists(path) && waited.elapsed() < 8000) return;
      dialogPicture = dialog->grab().toImage();
      // The dialog's place relative to the main window's top-left, which maps dialog points into
      // the screenshot, whose size is the main window's.
      dialogAt = dialog->geometry().topLeft() - shell_->Main->geometry().topLeft();
      dialog->reject();
    });
    closer.start();
    shell_->SaveScreenshotWhenLoaded(path, QStringLiteral("BBFile"), 300);
    QTRY_VERIFY_WITH_TIMEOUT(!dialogPicture.isNull(), 15000);
    QVERIFY(QFile::exists(path));
    const QImage shot(path);
    QCOMPARE(shot.size(), shell_->Main->grab().toImage().size());
    const QPoint middle(dialogPicture.width() / 2, dialogPicture.height() / 2);
    const QPoint inShot = dialogAt + middle;
    QVERIFY(QRect(QPoint(0, 0), shot.size()).contains(inShot));
    QCOMPARE(shot.pixelColor(inShot), dialogPicture.pixelColor(middle));
    const QRect area = QRect(dialogAt, dialogPicture.size()).intersected(shot.rect());
    const QImage windowAlone = shell_->Main->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The dialog's area differs from a grab of the window alone, so the dialog was drawn into the
    // shot and the window was not just captured twice.
    QVERIFY(shot.convertToFormat(QImage::Format_RGB32).copy(area) != windowAlone.copy(area));
  }

  void aSecondInstanceOnlyBrowses() {
    Build(true);
    QCOMPARE(shell_->Main->windowTitle(),
             QStringLiteral("UECS-VELK Ver.1.1.0.0  【履歴専用モード】"));
    QVERIFY(!shell_->Main->CBRoom->isEnabled());
    QCOMPARE(shell_->Main->CBRoom->currentIndex(), 0);
    QCOMPARE(shell_->Main->PTop->palette().color(QPalette::Window), QColor(213, 255, 43));
    // Twice the ticks that start the load in a monitoring instance, yet no splash and no listener
    // appear.
    Tick(40);
    shell_->Main->MainTimerTimer();
    QVERIFY(!shell_->About->isVisible());
    QVERIFY(splash_.isEmpty());
    QVERIFY(!shell_->CCMCtrl->ListenerActive());
    QCOMPARE(shell_->Main->StsBar[0]->text(), QString());
    // Why it only browses: across the status bar and as the first notice of "現在".
    shell_->ShowHistoryOnlyNotice(true);
    const QString why =
        QStringLiteral("別のウィンドウが監視中のため、履歴参照モードで起動しました");
    QVERIFY(shell_->Main->StsMode->isVisible());
    QCOMPARE(shell_->Main->StsMode->text(), why);
    QVERIFY(!shell_->Main->StsBar[0]->isVisible());
    auto* notices = shell_->NowStatus->findChild<QListWidget*>(QStringLiteral("LBInfo"));
    QVERIFY(notices && notices->count() >= 1);
    QCOMPARE(notices->item(0)->text(), why);
    shell_->Main->MainTimerTimer();
    QCOMPARE(notices->item(0)->text(), why);
    // A history-only shell creates no exporter, and the settings offer no database button.
    QVERIFY(shell_->Exporter == nullptr);
    QVERIFY(shell_->Setting->findChild<QPushButton*>(QStringLiteral("BBExport")) == nullptr);
    // No AnswerNextBox is set: if a question were asked, close() would block here.
    QVERIFY(shell_->Main->close());  // no question
    // This run writes no log file at all, not even on close.
    QVERIFY(!std::filesystem::exists(GetLogFilePath(t_->env, t_->env.Now())));
  }

  // A desktop program started while the service records: it says so and offers the page the
  // user's own web settings give (a moved set-up shares the port and key with the service).
  void whileTheServiceRecordsTheDesktopSaysSoAndOffersItsPage() {
    TWebEst est;
    est.Use = 1;
    est.Port = 8090;
    est.Key = "0123456789abcdef0123456789abcdef";
    Build(true);
    // Written after Build so that it lands in this test's folder, which Build has just created.
    QVERIFY(WriteWebEst(t_->env, est));
    UrlCatcher catcher;
    // Routes every http address passed to QDesktopServices::openUrl to the catcher's Open slot
    // instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    shell_->ShowServiceNotice();
    const QString notice = QStringLiteral("このパソコンではサービスが記録しています");
    QCOMPARE(shell_->Main->StsMode->text(), notice);
    auto* notices = shell_->NowStatus->findChild<QListWidget*>(QStringLiteral("LBInfo"));
    QVERIFY(notices && notices->count() >= 1);
    QCOMPARE(notices->item(0)->text(), notice);
    auto* box = shell_->Main->findChild<QMessageBox*>(QStringLiteral("ServiceNotice"));
    // Not modal, so the test can click it directly without a timer.
    QVERIFY(box && box->isVisible() && !box->isModal());
    QVERIFY(box->text().contains(QStringLiteral("Webページをブラウザで開きますか")));
    box->button(QMessageBox::Ok)->click();
    // The address is built from the loopback host, the saved port and the key as a query
    // parameter.
    QCOMPARE(catcher.Opened,
             QStringList{QStringLiteral("http://127.0.0.1:8090/?key=") + Q(est.Key)});
    // The box is removed after the click by way of the event loop, so the test waits for it to
    // disappear.
    QTRY_VERIFY(!shell_->Main->findChild<QMessageBox*>(QStringLiteral("ServiceNotice")));
    // Without a page in the user's settings there is nothing to open: the notice only.
    est.Use = 0;
    QVERIFY(WriteWebEst(t_->env, est));
    shell_->ShowServiceNotice();
    box = shell_->Main->findChild<QMessageBox*>(QStringLiteral("ServiceNotice"));
    QVERIFY(box && box->isVisible());
    // With Use 0 there is no page to offer, so the box has only OK.
    QVERIFY(box->button(QMessageBox::Cancel) == nullptr);
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(catcher.Opened.size(), 1);
    // Removed before the catcher goes out of scope, so that no later test sends an address to a
    // destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  }

  void oneSettingSwitchesTheWebPageOnInAMonitoringInstanceOnly() {
    Build(false);
    auto* button = shell_->Setting->findChild<QPushButton*>(QStringLiteral("BBWeb"));
    QVERIFY(button && button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("Webで見る..."));
    QTcpServer probe;
    // Listening on port 0 finds a free TCP port. The probe is closed again before the web page
    // binds that port.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    TWebEst est;
    est.Use = 1;
    est.Port = probe.serverPort();
    est.Bind = "127.0.0.1";
    probe.close();
    QVERIFY(WriteWebEst(t_->env, est));
    shell_->StartWebPage();
    QVERIFY(shell_->Web->IsListening());
    TWebEst saved;
    QVERIFY(ReadWebEst(t_->env, saved));
    // The settings held no key, so starting the page created one and saved it.
    QVERIFY(IsWebKey(saved.Key));  // made on the first start
    QCOMPARE(shell_->Web->Key().toStdString(), saved.Key);
    // The key never appears in the log.
    QVERIFY(LogText().find(saved.Key) == std::string::npos);
    cleanup();

    Build(true);
    // A history-only shell creates no web page, and the settings button is disabled.
    QVERIFY(!shell_->Web);
    button = shell_->Setting->findChild<QPushButton*>(QStringLiteral("BBWeb"));
    QVERIFY(button && !button->isEnabled());
  }
};

}  // namespace velk

// Creates the QApplication that the widgets need and runs every private slot as a test. The moc
// include is needed because the Q_OBJECT classes are declared in this .cpp file.
QTEST_MAIN(velk::AppShellTest)
#include "app_shell_test.moc"
