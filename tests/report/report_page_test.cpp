// SPDX-License-Identifier: MIT
// The page "日報" in the alarm dialog, as the program adds it: what it shows, what OK writes, a
// time that does not read, and "日報を今すぐ送る".
#include "report/report_page.h"

#include <QTest>
#include <memory>

#include "acquisition/live_value_table.h"
#include "alarms/alarm_form.h"
#include "alarms/alarm_monitor.h"
#include "report/report_fixture.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/message_box_watch.h"
#include "support/test_env.h"

namespace velk {

// Builds the whole dialog in init the way the program does: stores filled from the report fixture,
// an alarm monitor and a reporter reading the site file, and the report page added to the alarm
// form as its tab. The reporter's sender is replaced by a lambda, so no mail leaves the test.
class ReportPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::unique_ptr<TLiveValueTable> table_;
  std::unique_ptr<TAlarmMonitor> monitor_;
  std::unique_ptr<TReporter> reporter_;
  std::unique_ptr<TAlarmForm> form_;
  TReportPage* page_ = nullptr;
  std::unique_ptr<test::MessageBoxWatch> boxes_;
  // Number of times the reporter called the sender; reset in init, since QtTest runs init before
  // every test slot.
  int sent_ = 0;
  // What the sender lambda returns, so a test can make a post fail and see how the page reports
  // it.
  bool accept_ = true;

  // Raw bytes of the site settings file, so tests can look for exact CRLF lines rather than parsed
  // values.
  std::string Site() const { return test::ReadFile(GetSiteEstPath(t_->env)); }

 private slots:
  void init() {
    // Clock at 08:00 (8.0 / 24 of a day) on the day after the fixture day, so "yesterday" is the
    // day with data.
    t_ = std::make_unique<test::TestEnv>(test::kReportDay + 1 + 8.0 / 24);
    QVERIFY(EnsureFolders(t_->env));
    // The report starts off, with an unpadded time and 2026/12/11 as the last day sent; the page
    // must show these as "06:15" and "2026/12/11分".
    test::WriteFile(GetSiteEstPath(t_->env),
                    "[report]\r\nUse=0\r\nTime=6:15\r\nLastSent=2026/12/11\r\n");
    stores_ = std::make_unique<TStores>();
    test::FillReportFixture(*stores_);
    table_ = std::make_unique<TLiveValueTable>();
    ClearCCMTable(*table_);
    monitor_ = std::make_unique<TAlarmMonitor>(t_->env, *stores_, *table_);
    monitor_->LoadSettings();
    reporter_ = std::make_unique<TReporter>(t_->env, *stores_);
    reporter_->LoadSettings();
    sent_ = 0;
    accept_ = true;
    reporter_->SetSender([this](const TReportMessage&) {
      ++sent_;
      return accept_;
    });
    form_ = std::make_unique<TAlarmForm>(t_->env, *stores_, *monitor_, nullptr);
    page_ = new TReportPage(*reporter_);
    TReportPage* page = page_;
    // The page is handed over with its own load and take callbacks; the lambdas capture the raw
    // page pointer rather than this.
    form_->AddPage(
        page, QStringLiteral("日報"), [page] { page->LoadControls(); },
        [page] { return page->TakeControls(); });
    // Runs after AddPage, so the page's load callback fills its controls from the reporter's
    // settings.
    form_->LoadControls();
    boxes_ = std::make_unique<test::MessageBoxWatch>();
  }
  // The page was built on *reporter_, so the form holding the page goes before the reporter.
  void cleanup() {
    boxes_.reset();
    form_.reset();
    reporter_.reset();
    monitor_.reset();
  }

  void ShowsSettingsAndYesterday() {
    QCOMPARE(form_->TCPages->tabText(form_->TCPages->indexOf(page_)), QStringLiteral("日報"));
    QVERIFY(!page_->CBUse->isChecked());
    QCOMPARE(page_->ETime->text(), QStringLiteral("06:15"));
    QCOMPARE(page_->LLastSent->text(), QStringLiteral("2026/12/11分"));
    const QString preview = page_->MPreview->toPlainText();
    // The preview is the report for 2026/12/12, the day before the clock's day.
    QVERIFY(preview.startsWith(QStringLiteral("UECS-VELK 日報\n2026年12月12日(土)")));
    QVERIFY(preview.contains(QStringLiteral("■1号棟")));
  }

  void OkWritesAndABadTimeKeepsTheDialog() {
    page_->CBUse->setChecked(true);
    page_->ETime->setText(QStringLiteral("25:00"));
    // "25:00" does not read as a time: OK returns false, a warning naming the 時:分 form appears,
    // and the checked box is not written either, neither to the file nor to the reporter.
    QVERIFY(!form_->BBOkClick());
    QTRY_COMPARE(boxes_->Seen.size(), 1);
    QVERIFY(boxes_->Seen[0].contains(QStringLiteral("時:分")));
    QVERIFY(Site().find("Use=0") != std::string::npos);
    QCOMPARE(reporter_->Settings().Use, uint8_t{0});

    page_->ETime->setText(QStringLiteral("7:30"));
    QVERIFY(form_->BBOkClick());
    // Use and Time are written in place right under [report], with the time padded to "07:30"; 7 ×
    // 60 + 30 gives 450 minutes.
    QVERIFY(Site().find("[report]\r\nUse=1\r\nTime=07:30\r\n") != std::string::npos);
    QCOMPARE(reporter_->Settings().TimeMinutes, 450);
  }

  void SendNowQueuesYesterdayOnce() {
    // With the sender refusing, the click still calls it once, the label tells of no destination,
    // and the last day sent stays 2026/12/11.
    accept_ = false;
    QTest::mouseClick(page_->BBSendNow, Qt::LeftButton);
    QCOMPARE(sent_, 1);
    QVERIFY(page_->LSendResult->text().startsWith(QStringLiteral("送り先がありません")));
    QCOMPARE(page_->LLastSent->text(), QStringLiteral("2026/12/11分"));
    accept_ = true;
    // Once the sender accepts, the same day is marked sent and the label shows 2026/12/12.
    QTest::mouseClick(page_->BBSendNow, Qt::LeftButton);
    QCOMPARE(sent_, 2);
    QCOMPARE(page_->LSendResult->text(), QStringLiteral("送信待ちに追加しました"));
    QCOMPARE(page_->LLastSent->text(), QStringLiteral("2026/12/12分"));
    // The scheduled report of that day does not go again.
    TReportEst on = reporter_->Settings();
    on.Use = 1;
    reporter_->ApplySettings(on);
    // Switching the schedule on and checking does not call the sender a third time, because
    // SendNow already marked the day sent.
    reporter_->Check();
    QCOMPARE(sent_, 2);
  }
};

}  // namespace velk

QTEST_MAIN(velk::ReportPageTest)
#include "report_page_test.moc"
