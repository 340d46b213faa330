// SPDX-License-Identifier: MIT
// The dialog "警報設定" over a temporary application folder: it shows the keys of the files,
// writes what the grower changed, and leaves everything as it was after a bad number.
#include "alarms/alarm_form.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"
#include "alarms/notify_queue.h"
#include "app/app_shell.h"
#include "app/ui_main.h"
#include "base/text_encoding.h"
#include "settings/ini_file.h"
#include "settings/setting_form.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/http_sink.h"
#include "support/test_env.h"

namespace velk {

// QtTest runs every private slot on this one object, with init before and cleanup after each. That
// is why members such as poll_ outlive a single test and must be reset by hand.
class AlarmFormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TLiveValueTable> table_;
  std::unique_ptr<TAlarmMonitor> monitor_;
  std::unique_ptr<TAlarmForm> form_;
  QStringList seen_;  // texts of the message boxes that came up
  QTimer poll_;

  // Loads the file afresh, so the check sees what reached the disk rather than memory. "LOAD
  // FAILED" and "ABSENT" make a failed comparison name its cause.
  std::string Key(const std::string& path, const char* section, const char* key) {
    TIniFile ini;
    if (!ini.Load(path)) return "LOAD FAILED";
    return ini.Read(section, key).value_or("ABSENT");
  }
  // Assumes the grid has an item at that cell; the tests only touch cells that LoadControls fills.
  void SetCell(int row, int column, const QString& text) {
    form_->SGAlarm->item(row, column)->setText(text);
  }

 private slots:
  void init() {
    t_ = std::make_unique<test::TestEnv>();
    QVERIFY(EnsureFolders(t_->env));
    // The room file is stored in CP932, so the combo showing 東棟 proves the dialog decodes it. Its
    // limits 5 and 30, Delay 3 and Lost 0 are what ShowsTheKeysOfTheFiles expects.
    test::WriteFile(GetRoomEstPath(t_->env, 1),
                    Utf8ToCp932("[basic]\r\nUse=2\r\nName=東棟\r\n[data]\r\nUpperLimit1=30\r\n"
                                "LowerLimit1=5\r\n[alarm]\r\nUse1=1\r\nDelay=3\r\nLost=0\r\n"));
    // Latitude sits in a section the dialog never shows; WritesWhatChanged checks it survives a
    // save.
    test::WriteFile(
        GetSiteEstPath(t_->env),
        "[basic]\r\nLatitude=35\r\n[notify]\r\nBeep=1\r\nMailUrl=smtp://mail.example.jp:587\r\n"
        "Webhook=https://hooks.example.jp/abc\r\nReminderHours=4\r\n");
    stores_ = std::make_unique<TStores>();
    ReadAllEst(t_->env, *stores_);
    table_ = std::make_unique<TLiveValueTable>();
    ClearCCMTable(*table_);
    monitor_ = std::make_unique<TAlarmMonitor>(t_->env, *stores_, *table_);
    // Settings are loaded before the form, so that LoadControls shows what the monitor uses.
    monitor_->LoadSettings();
    // There is no notifier here, so the channel tests cannot send. EachTestChecksItsOwnChannel
    // builds a form with one.
    form_ = std::make_unique<TAlarmForm>(t_->env, *stores_, *monitor_, nullptr);
    form_->LoadControls();
    seen_.clear();
    poll_.setInterval(20);
    // A modal box runs its own event loop, so a click that opens one would block the test. This 20
    // ms timer runs inside that loop, records the box's text and accepts it.
    connect(&poll_, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen_ << box->text();
        box->accept();
      }
    });
    poll_.start();
  }
  void cleanup() {
    // init connects the timer again on every test. Without disconnect the handlers would pile up
    // on the shared timer. form_ goes before monitor_ because the form was built on a reference to
    // it.
    poll_.stop();
    poll_.disconnect();
    form_.reset();
    monitor_.reset();
  }

  void ShowsTheKeysOfTheFiles() {
    // The entry joins the slot number with the name read from the room file.
    QCOMPARE(form_->CBRoom->currentText(), QStringLiteral("1号棟 東棟"));
    // Grid rows go by item number: row 1 is item 1, and row 0 stays unchecked because the file has
    // no Use0.
    QCOMPARE(form_->SGAlarm->item(1, 0)->text(), QStringLiteral("気温"));
    QCOMPARE(form_->SGAlarm->item(1, 1)->checkState(), Qt::Checked);
    QCOMPARE(form_->SGAlarm->item(0, 1)->checkState(), Qt::Unchecked);
    QCOMPARE(form_->SGAlarm->item(1, 2)->text(), QStringLiteral("5"));
    QCOMPARE(form_->SGAlarm->item(1, 3)->text(), QStringLiteral("30"));
    QVERIFY(form_->SGAlarm->item(1, 4)->text().startsWith(QStringLiteral("℃")));
    QCOMPARE(form_->EDelay->text(), QStringLiteral("3"));
    QVERIFY(!form_->CBLost->isChecked());
    QCOMPARE(form_->EMailUrl->text(), QStringLiteral("smtp://mail.example.jp:587"));
    QCOMPARE(form_->EMailPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(form_->EWebhook->text(), QStringLiteral("https://hooks.example.jp/abc"));
    QVERIFY(form_->CBBeep->isChecked());
    QCOMPARE(form_->EReminder->text(), QStringLiteral("4"));
  }

  // Edits on two rooms' pages and the site's keys go out in one OK. Room 1's edits must survive
  // the switch to room 2's page.
  void WritesWhatChanged() {
    const std::string room1 = GetRoomEstPath(t_->env, 1);
    const std::string site = GetSiteEstPath(t_->env);
    SetCell(1, 2, QStringLiteral("4.5"));
    // Item 7 has no keys in the file yet; enabling it must create both Use7 and UpperLimit7.
    form_->SGAlarm->item(7, 1)->setCheckState(Qt::Checked);
    SetCell(7, 3, QStringLiteral("25"));
    form_->EDelay->setText(QStringLiteral("1"));
    form_->CBLost->setChecked(true);
    // Room 2 on another page of the same dialog.
    form_->CBRoom->setCurrentIndex(1);
    form_->SGAlarm->item(2, 1)->setCheckState(Qt::Checked);
    SetCell(2, 2, QStringLiteral("40"));
    SetCell(2, 3, QStringLiteral("95"));
    form_->EMailPassword->setText(QStringLiteral("pw"));
    form_->EMailTo->setText(QStringLiteral("a@example.jp,b@example.jp"));
    form_->EReminder->setText(QStringLiteral("0"));
    QTest::mouseClick(form_->BBOk, Qt::LeftButton);
    QVERIFY(seen_.isEmpty());
    QCOMPARE(Key(room1, "data", "LowerLimit1"), std::string("4.5"));
    QCOMPARE(Key(room1, "data", "UpperLimit7"), std::string("25"));
    QCOMPARE(Key(room1, "alarm", "Use7"), std::string("1"));
    QCOMPARE(Key(room1, "alarm", "Delay"), std::string("1"));
    QCOMPARE(Key(room1, "alarm", "Lost"), std::string("1"));
    // Name and Latitude are keys the dialog never shows; they must come through the rewrite
    // unchanged.
    QCOMPARE(Key(room1, "basic", "Name"), std::string("東棟"));
    QCOMPARE(Key(GetRoomEstPath(t_->env, 2), "alarm", "Use2"), std::string("1"));
    QCOMPARE(Key(site, "notify", "MailPassword"), std::string("pw"));
    QCOMPARE(Key(site, "notify", "MailTo"), std::string("a@example.jp,b@example.jp"));
    QCOMPARE(Key(site, "notify", "ReminderHours"), std::string("0"));
    QCOMPARE(Key(site, "basic", "Latitude"), std::string("35"));
    // In use at once.
    QCOMPARE(stores_->RoomEst[1].Data[1].LowerLimit, 4.5);
    QCOMPARE(monitor_->Settings().Room[1].Delay, 1);
    QCOMPARE(monitor_->Settings().Notify.ReminderHours, 0);
  }

  void BadNumbersChangeNothing() {
    const std::string room1 = GetRoomEstPath(t_->env, 1);
    const std::string before = test::ReadFile(room1);
    const std::string siteBefore = test::ReadFile(GetSiteEstPath(t_->env));
    // One bad cell refuses the whole OK. The delay set to 1 alongside it must not reach the
    // monitor either, which is why Delay is still 3 below.
    SetCell(1, 2, QStringLiteral("4,5x"));
    form_->EDelay->setText(QStringLiteral("1"));
    QTest::mouseClick(form_->BBOk, Qt::LeftButton);
    QCOMPARE(seen_, QStringList{QStringLiteral("数字以外の文字が含まれます")});
    QCOMPARE(test::ReadFile(room1), before);
    QCOMPARE(test::ReadFile(GetSiteEstPath(t_->env)), siteBefore);
    QCOMPARE(monitor_->Settings().Room[1].Delay, 3);
    QCOMPARE(stores_->RoomEst[1].Data[1].LowerLimit, 5.0);
    // Nor can the grower leave the room's page with it.
    form_->CBRoom->setCurrentIndex(2);
    QCOMPARE(form_->CBRoom->currentIndex(), 0);
    QCOMPARE(seen_.size(), 2);
    // A bad delay or reminder likewise.
    SetCell(1, 2, QStringLiteral("5"));
    form_->EDelay->setText(QStringLiteral("abc"));
    QTest::mouseClick(form_->BBOk, Qt::LeftButton);
    form_->EDelay->setText(QStringLiteral("2"));
    form_->EReminder->setText(QStringLiteral("six"));
    QTest::mouseClick(form_->BBOk, Qt::LeftButton);
    QCOMPARE(seen_.size(), 4);
    QCOMPARE(test::ReadFile(room1), before);
  }

  // What cannot work is refused with a warning naming it, and nothing is written.
  void RefusesWhatCannotWork() {
    // Each case puts one bad value into one field and puts the old text back afterwards. That way
    // every refusal is caused by its own field and answered by exactly its own warning.
    struct Case {
      QLineEdit* Edit;
      QString Text;
      QString Warning;
    };
    const QList<Case> cases = {
        {form_->EMailTo, QStringLiteral("grower@example.org>\nRCPT TO:<evil@example.org"),
         QStringLiteral("宛先のメールアドレスが正しくありません (複数は , で区切ります)")},
        {form_->EMailFrom, QStringLiteral("velk@example.org>"),
         QStringLiteral("差出人のメールアドレスが正しくありません")},
        {form_->EWebhook, QStringLiteral("ftp://hooks.example.jp/x"),
         QStringLiteral("WebhookURLは http:// か https:// で始めてください")},
        {form_->ENtfyUrl, QStringLiteral("ntfy.sh/gh"),
         QStringLiteral("ntfyのURLは http:// か https:// で始めてください")},
        {form_->EMailUser, QStringLiteral("grower\U0001F600"),
         QStringLiteral("設定ファイルに保存できない文字が含まれます (メールのユーザー)")},
        {form_->EDelay, QStringLiteral("0"), QStringLiteral("遅延は 1〜1440 分で入れてください")},
        {form_->EMailUrl, QStringLiteral("smtp://grower:pw@mail.example.jp:587"),
         QStringLiteral("メールのサーバーにユーザー名やパスワードを入れないでください "
                        "(「ユーザー」「パスワード」の欄に入れます)")},
    };
    const std::string site = test::ReadFile(GetSiteEstPath(t_->env));
    const std::string room1 = test::ReadFile(GetRoomEstPath(t_->env, 1));
    for (const Case& c : cases) {
      const QString before = c.Edit->text();
      c.Edit->setText(c.Text);
      seen_.clear();
      QVERIFY(!form_->BBOkClick());
      // QTRY_COMPARE waits because the box is seen only when the timer fires.
      QTRY_COMPARE(seen_, QStringList{c.Warning});
      c.Edit->setText(before);
    }
    // An alarm that can never fire: its limits 0 and 0.
    form_->SGAlarm->item(0, 1)->setCheckState(Qt::Checked);
    seen_.clear();
    QVERIFY(!form_->BBOkClick());
    QCOMPARE(seen_.size(), 1);
    QVERIFY2(seen_[0].startsWith(QStringLiteral("1号棟 日射量: 上限が下限より大きくないため")),
             qPrintable(seen_[0]));
    QCOMPARE(test::ReadFile(GetSiteEstPath(t_->env)), site);
    QCOMPARE(test::ReadFile(GetRoomEstPath(t_->env, 1)), room1);
    // Addresses on separate lines or with blanks are taken apart and written with ",".
    form_->SGAlarm->item(0, 1)->setCheckState(Qt::Unchecked);
    // A space between two addresses is written back as a comma.
    form_->EMailTo->setText(QStringLiteral("grower@example.org helper@example.org"));
    QVERIFY(form_->BBOkClick());
    QCOMPARE(Key(GetSiteEstPath(t_->env), "notify", "MailTo"),
             std::string("grower@example.org,helper@example.org"));
  }

  // Tabs keep the dialog within a 1366 x 768 screen; the channels and their hints are there.
  void FitsASmallScreen() {
    // The dialog is shown so that its layout and size are real before they are measured.
    form_->show();
    const QSize least = form_->minimumSizeHint();
    QVERIFY2(least.height() <= 700 && least.width() <= 1300,
             qPrintable(QStringLiteral("%1 x %2").arg(least.width()).arg(least.height())));
    QVERIFY(form_->size().height() <= 700);
    QCOMPARE(form_->BBTestBeep->text(), QStringLiteral("テスト"));
    QStringList tabs;
    for (int i = 0; i < form_->TCPages->count(); ++i) tabs << form_->TCPages->tabText(i);
    QCOMPARE(tabs, (QStringList{"棟ごとの警報", "メール", "LINE", "ntfy", "Webhook"}));
    bool gmail = false;
    // Passes only if one label names both Gmail and アプリ パスワード.
    for (const QLabel* l : form_->findChildren<QLabel*>()) {
      gmail = gmail || (l->text().contains(QStringLiteral("Gmail")) &&
                        l->text().contains(QStringLiteral("アプリ パスワード")));
    }
    QVERIFY(gmail);
  }

  // The channels' keys and the choice of what each carries reach the file.
  void WritesTheChannelsAndTheirKinds() {
    form_->ELineToken->setText(QStringLiteral("LINE-T0KEN"));
    form_->ELineTo->setText(QStringLiteral("U1111"));
    form_->ENtfyUrl->setText(QStringLiteral("https://ntfy.sh/gh-4711"));
    // The check boxes are indexed by TNotifyChannel. Unchecking mail for reports and ntfy for
    // alarms leaves each list with the other three channels in a fixed order.
    form_->CBForReport[static_cast<int>(TNotifyChannel::Mail)]->setChecked(false);
    form_->CBForAlarm[static_cast<int>(TNotifyChannel::Ntfy)]->setChecked(false);
    QVERIFY(form_->BBOkClick());
    const std::string site = GetSiteEstPath(t_->env);
    QCOMPARE(Key(site, "notify", "LineToken"), std::string("LINE-T0KEN"));
    // LineUrl is written with the push address although it was never typed in.
    QCOMPARE(Key(site, "notify", "LineUrl"),
             std::string("https://api.line.me/v2/bot/message/push"));
    QCOMPARE(Key(site, "notify", "NtfyUrl"), std::string("https://ntfy.sh/gh-4711"));
    QCOMPARE(Key(site, "notify", "AlarmChannels"), std::string("mail,line,webhook"));
    QCOMPARE(Key(site, "report", "Channels"), std::string("line,ntfy,webhook"));
  }

  // A channel's test checks that channel's fields alone: a wrong ntfy URL does not stop LINE's.
  void EachTestChecksItsOwnChannel() {
    // The sink listens on any free local port. The fixture's form is replaced by one holding this
    // notifier.
    test::THttpSink line;
    QVERIFY(line.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir queue;
    TNotifier notifier(t_->env, monitor_->Settings().Notify, queue.path());
    form_ = std::make_unique<TAlarmForm>(t_->env, *stores_, *monitor_, &notifier);
    form_->LoadControls();
    form_->ENtfyUrl->setText(QStringLiteral("ntfy.sh/gh"));
    form_->ELineToken->setText(QStringLiteral("LINE-T0KEN"));
    form_->ELineTo->setText(QStringLiteral("U1111"));
    // The LINE URL points at the sink, so the test's request lands there and is counted.
    form_->ELineUrl->setText(line.Url(QStringLiteral("/v2/bot/message/push")));
    QTest::mouseClick(form_->BBTestLine, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form_->LLineResult->text(), QStringLiteral("成功: 送信しました"),
                              5000);
    QCOMPARE(line.Bodies.size(), 1);
    QVERIFY2(seen_.isEmpty(), qPrintable(seen_.join('|')));
    // The ntfy test still names its own wrong field.
    QTest::mouseClick(form_->BBTestNtfy, Qt::LeftButton);
    QTRY_COMPARE(seen_,
                 QStringList{QStringLiteral("ntfyのURLは http:// か https:// で始めてください")});
    // The form goes before the notifier on the stack, which it points to.
    form_.reset();
  }

  // A page added from outside is loaded with the dialog and can stop OK before anything is
  // written.
  void AddedPageLoadsAndSaves() {
    auto* page = new QWidget;
    int loads = 0;
    bool accept = false;
    // The loader counts its calls. The saver's answer decides whether OK may go on.
    form_->AddPage(
        page, QStringLiteral("日報"), [&] { ++loads; }, [&] { return accept; });
    QCOMPARE(form_->TCPages->tabText(form_->TCPages->count() - 1), QStringLiteral("日報"));
    form_->LoadControls();
    QCOMPARE(loads, 1);
    const std::string site = test::ReadFile(GetSiteEstPath(t_->env));
    form_->EReminder->setText(QStringLiteral("2"));
    // The refusing page stops OK before any file is touched, even though the reminder changed.
    QVERIFY(!form_->BBOkClick());
    QCOMPARE(test::ReadFile(GetSiteEstPath(t_->env)), site);
    accept = true;
    QVERIFY(form_->BBOkClick());
    QCOMPARE(Key(GetSiteEstPath(t_->env), "notify", "ReminderHours"), std::string("2"));
  }

  // The composition root puts the button into the settings view and the band into the window.
  void OpensFromTheSettingsViewOfTheProgram() {
    // The shell builds its own monitor and dialog, so the fixture's are dropped first.
    form_.reset();
    monitor_.reset();
    auto stores = std::make_unique<TStores>();
    TAppShell shell(t_->env, *stores);
    QVERIFY(shell.Alarm != nullptr);
    // The band belongs to the main window, not to a window of its own.
    QCOMPARE(shell.Alarm->Band()->window(), static_cast<QWidget*>(shell.Main));
    auto* button = shell.Setting->findChild<QPushButton*>(QStringLiteral("BBAlarm"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("警報設定..."));
    button->click();
    // The dialog is a child of the main window, so findChild reaches it. QTRY_VERIFY waits until
    // it shows.
    auto* dialog = shell.Main->findChild<TAlarmForm*>();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->CBRoom->currentText(), QStringLiteral("1号棟 東棟"));
    QCOMPARE(dialog->EDelay->text(), QStringLiteral("3"));
    // Reject closes the dialog without writing anything.
    dialog->reject();
  }
};

}  // namespace velk

// QTEST_MAIN makes the QApplication that the widgets and message boxes need.
QTEST_MAIN(velk::AlarmFormTest)
#include "alarm_form_test.moc"
