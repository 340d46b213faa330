// SPDX-License-Identifier: MIT
// The report's picture as a phone shows it: texts that stay readable at a phone's width, a
// legend, one scale per item across the rooms, the alarm limits as a band, the alarm and memo
// times as marks, and colours that colour-blind growers tell apart.
#include "report/report_chart.h"

#include <qcustomplot.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "report/report_fixture.h"

namespace velk {

namespace {

// The height in pixels of a text in `font` once the picture is shown 360 pixels wide.
double PhonePx(const QFont& font, int pictureWidth) {
  return QFontInfo(font).pixelSize() * kReportChartScale * 360.0 / pictureWidth;
}

}  // namespace

class ReportChartTest : public QObject {
  Q_OBJECT

 private slots:
  void thePictureReadsOnAPhone() {
    auto stores = std::make_unique<TStores>();
    test::FillReportFixture(*stores);
    TDataEst& air = stores->RoomEst[1].Data[kAirTemperature];
    air.LowerLimit = 5;
    air.UpperLimit = 28;
    // Room 2 with a day of its own, warmer than room 1.
    TRoomDat& two = stores->Dat(2);
    for (int k = 0; k < 288; ++k)
      two.Rec[k + 1] =
          test::ReportRecord(test::kReportDay + (287 - k) / 288.0, 0, 24, 25, 23, 70, 450);
    const TDailyReport report = BuildDailyReport(*stores, test::kReportDay, std::nullopt);
    QCOMPARE(report.Rooms.size(), size_t{2});

    QCustomPlot plot;
    DrawReportChart(plot, *stores, report);
    const QSize size = ReportChartSize(2);
    QList<QCPAxisRect*> rects = plot.axisRects();
    QCOMPARE(rects.size(), 6);  // three panels a room
    for (QCPAxisRect* rect : rects) {
      for (QCPAxis* axis : rect->axes()) {
        if (!axis->visible()) continue;
        QVERIFY2(PhonePx(axis->tickLabelFont(), size.width()) >= 14, qPrintable(axis->label()));
        if (!axis->label().isEmpty()) QVERIFY(PhonePx(axis->labelFont(), size.width()) >= 14);
      }
    }
    // A legend that names the lines and the marks.
    QCPLegend* legend = nullptr;
    QStringList entries;
    for (int i = 0; i < plot.plotLayout()->elementCount(); ++i)
      if (auto* l = qobject_cast<QCPLegend*>(plot.plotLayout()->elementAt(i))) legend = l;
    QVERIFY(legend != nullptr);
    QVERIFY(PhonePx(legend->font(), size.width()) >= 14);
    for (int i = 0; i < legend->elementCount(); ++i)
      if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->elementAt(i)))
        entries << item->plottable()->name();
    for (const char* name : {"気温", "湿度", "CO2濃度", "警報の範囲", "警報", "警報解除", "メモ"})
      QVERIFY2(entries.count(QString::fromUtf8(name)) == 1, qPrintable(entries.join(',')));

    // One scale per item across the rooms, so that the warmer room looks warmer.
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(rects[k]->axis(QCPAxis::atLeft)->range(),
               rects[3 + k]->axis(QCPAxis::atLeft)->range());
    }
    // Room 2's 24 ℃ and room 1's upper limit on the one scale.
    QVERIFY(rects[0]->axis(QCPAxis::atLeft)->range().contains(24));
    QVERIFY(rects[0]->axis(QCPAxis::atLeft)->range().contains(28));
    // Room 1's limits as a band in its temperature panel; room 2 has none.
    int bands = 0;
    for (int i = 0; i < plot.itemCount(); ++i) {
      auto* band = qobject_cast<QCPItemRect*>(plot.item(i));
      if (band == nullptr) continue;
      ++bands;
      QCOMPARE(band->clipAxisRect(), rects[0]);
      QCOMPARE(band->topLeft->coords().y(), 28.0);
      QCOMPARE(band->bottomRight->coords().y(), 5.0);
    }
    QCOMPARE(bands, 1);
    // The alarm at 02:41, its end at 03:10 and the memo at 09:12 of room 1, each as its mark.
    const auto marksOf = [&](const QString& name) {
      QList<double> hours;
      for (int i = 0; i < plot.graphCount(); ++i) {
        QCPGraph* g = plot.graph(i);
        if (g->name() != name || g->keyAxis()->axisRect() != rects[0]) continue;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
          hours << std::round(it->key * 60);
      }
      return hours;
    };
    QCOMPARE(marksOf(QStringLiteral("警報")), QList<double>{2 * 60 + 41});
    QCOMPARE(marksOf(QStringLiteral("警報解除")), QList<double>{3 * 60 + 10});
    QCOMPARE(marksOf(QStringLiteral("メモ")), QList<double>{9 * 60 + 12});
    // No pure red or green: the lines are vermillion, blue and bluish green.
    for (int i = 0; i < plot.graphCount(); ++i) {
      const QColor c = plot.graph(i)->pen().color();
      QVERIFY(c != QColor(Qt::red) && c != QColor(Qt::green) && c != QColor(0, 150, 0));
    }

    const QByteArray png = ReportChartPng(*stores, report);
    QImage image;
    QVERIFY(image.loadFromData(png, "PNG"));
    QCOMPARE(image.size(), size);
    if (const char* out = std::getenv("VELK_REPORT_CHART_PNG")) image.save(QString::fromUtf8(out));
  }
};

}  // namespace velk

QTEST_MAIN(velk::ReportChartTest)
#include "report_chart_test.moc"
