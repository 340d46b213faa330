// SPDX-License-Identifier: MIT
// The report's schedule under the fake clock, and the chart it attaches.
#include "report/reporter.h"

#include <QImage>
#include <QTest>
#include <memory>
#include <vector>

#include "report/report_chart.h"
#include "report/report_fixture.h"
#include "settings/settings_files.h"
#include "store/system_log.h"
#include "support/test_env.h"

namespace velk {

class ReporterTest : public QObject {
  Q_OBJECT

 private:
  const TDateTime today_ = test::kReportDay + 1;
  std::unique_ptr<test::TestEnv> t_;
  std::unique_ptr<TStores> stores_;
  std::vector<TReportMessage> sent_;
  std::vector<TDateTime> days_;

  // A reporter as a start of the program makes it: settings from the file.
  std::unique_ptr<TReporter> Start() {
    auto r = std::make_unique<TReporter>(t_->env, *stores_);
    r->SetSender([this](const TReportMessage& m) {
      sent_.push_back(m);
      return true;
    });
    connect(r.get(), &TReporter::Sent, this, [this](TDateTime day, bool) { days_.push_back(day); });
    r->LoadSettings();
    return r;
  }
  void At(int hour, int minute, int day = 0) {
    t_->clock.Set(today_ + day + (hour * 60 + minute) * kMinute);
  }
  void SiteFile(const std::string& text) { test::WriteFile(GetSiteEstPath(t_->env), text); }

  // Pixels of the air-temperature line's colour in the inner part of a room's temperature
  // panel, below the legend (144 pixels) and the room's caption (56 pixels) of its 808.
  static int RedPixels(const QImage& image, int room) {
    int n = 0;
    const int top = 144 + room * 808 + 56;
    for (int y = top + 10; y < top + 180; ++y) {
      for (int x = 150; x < 700; ++x) n += image.pixel(x, y) == qRgb(213, 94, 0) ? 1 : 0;
    }
    return n;
  }

 private slots:
  void init() {
    t_ = std::make_unique<test::TestEnv>(today_);
    QVERIFY(EnsureFolders(t_->env));
    stores_ = std::make_unique<TStores>();
    test::FillReportFixture(*stores_);
    sent_.clear();
    days_.clear();
  }

  void GoesAtItsTimeOnceADay() {
    SiteFile("[report]\r\nUse=1\r\nTime=06:00\r\nLastSent=2026/12/11\r\n");
    auto r = Start();
    At(5, 59);
    r->Check();
    QCOMPARE(sent_.size(), size_t{0});
    At(6, 0);
    r->Check();
    QCOMPARE(sent_.size(), size_t{1});
    QCOMPARE(days_[0], test::kReportDay);
    At(6, 1);
    r->Check();
    QCOMPARE(sent_.size(), size_t{1});
    // A restart the same day finds the day sent.
    r = Start();
    At(6, 30);
    r->Check();
    QCOMPARE(sent_.size(), size_t{1});
    // The next morning, the next day.
    At(6, 0, 1);
    r->Check();
    QCOMPARE(sent_.size(), size_t{2});
    QCOMPARE(days_[1], test::kReportDay + 1);
    QVERIFY(test::ReadFile(GetSiteEstPath(t_->env)).find("LastSent=2026/12/13") !=
            std::string::npos);
  }

  void MissingAtStartGoesOnce() {
    SiteFile("[report]\r\nUse=1\r\nLastSent=2026/12/09\r\n");
    At(9, 15);
    auto r = Start();
    r->Check();
    r->Check();
    QCOMPARE(sent_.size(), size_t{1});
    QCOMPARE(days_[0], test::kReportDay);
    r = Start();
    r->Check();
    QCOMPARE(sent_.size(), size_t{1});
  }

  void OffSendsNothingButSendNowDoes() {
    SiteFile("[report]\r\nUse=0\r\n");
    At(7, 0);
    auto r = Start();
    r->Check();
    QCOMPARE(sent_.size(), size_t{0});
    QVERIFY(r->SendNow());
    QCOMPARE(sent_.size(), size_t{1});
    QCOMPARE(days_[0], test::kReportDay);
    // Switched on later that day, the report already sent does not go again.
    TReportEst on = r->Settings();
    on.Use = 1;
    QVERIFY(r->ApplySettings(on));
    r->Check();
    QCOMPARE(sent_.size(), size_t{1});
  }

  void MessageCarriesTextsAndChart() {
    SiteFile("[FutureEst]\r\nTarget0=1\r\nBase0=10\r\n");
    auto r = Start();
    const TReportMessage m = r->BuildMessage(test::kReportDay);
    QVERIFY(m.Text.find("基準 10℃") != std::string::npos);  // the forecast's base
    QCOMPARE(m.PngName, std::string("report-20261212.png"));
    QVERIFY(m.ShortText.size() <= kReportShortBytes);
    QImage image;
    QVERIFY(image.loadFromData(QByteArray::fromStdString(m.Png), "PNG"));
    QCOMPARE(image.size(), ReportChartSize(2));
    QVERIFY(RedPixels(image, 0) > 100);  // room 1's day
    QCOMPARE(RedPixels(image, 1), 0);    // room 2 has none
  }
};

}  // namespace velk

QTEST_MAIN(velk::ReporterTest)
#include "reporter_test.moc"
