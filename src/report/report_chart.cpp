// SPDX-License-Identifier: MIT
#include "report/report_chart.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <limits>

namespace velk {
namespace {

constexpr int kWidth = 720;
constexpr int kRoomHeight = 240;
const QColor kColours[3] = {Qt::red, Qt::blue, QColor(0, 150, 0)};

void ColourAxis(QCPAxis* axis, const QColor& colour) {
  axis->setBasePen(QPen(colour));
  axis->setTickPen(QPen(colour));
  axis->setSubTickPen(QPen(colour));
  axis->setTickLabelColor(colour);
  axis->setLabelColor(colour);
}

QString Label(const TDataEst& est) {
  return QString::fromStdString(est.Name + " " + est.Unit);
}

}  // namespace

QSize ReportChartSize(int rooms) {
  return {kWidth, kRoomHeight * rooms};
}

QByteArray ReportChartPng(const TStores& stores, const TDailyReport& report) {
  if (report.Rooms.empty()) return {};
  QCustomPlot plot;
  // White rather than the views' gradient: it reads better on a phone and packs smaller.
  plot.setBackground(Qt::white);
  plot.plotLayout()->clear();
  const QFont tickFont(QStringLiteral("Verdana"), 8);
  QFont titleFont = tickFont;
  titleFont.setPointSize(10);
  titleFont.setBold(true);
  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(3);
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);

  int row = 0;
  for (const TRoomReport& r : report.Rooms) {
    const TRoomEst& room = stores.RoomEst[r.Slot];
    QString title = QString::fromStdString(r.Name);
    if (r.Samples.empty()) title += QStringLiteral("  (記録なし)");
    auto* caption = new QCPTextElement(&plot, title, titleFont);
    plot.plotLayout()->addElement(row++, 0, caption);
    auto* rect = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(row++, 0, rect);
    rect->setBackground(Qt::NoBrush);
    rect->setMinimumMargins(QMargins(60, 4, 110, 4));
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    x->setRange(0, 24);
    x->setTicker(ticker);
    x->setTickLabelFont(tickFont);
    QCPAxis* axes[3] = {rect->axis(QCPAxis::atLeft), rect->axis(QCPAxis::atRight),
                        rect->addAxis(QCPAxis::atRight)};
    axes[1]->setVisible(true);
    axes[2]->setOffset(50);
    for (int k = 0; k < 3; ++k) {
      ColourAxis(axes[k], kColours[k]);
      axes[k]->setTickLabelFont(tickFont);
      axes[k]->setLabelFont(tickFont);
      axes[k]->setLabel(Label(room.Data[kReportChartItems[k]]));
      if (k > 0) axes[k]->grid()->setVisible(false);
      QCPGraph* g = plot.addGraph(x, axes[k]);
      g->setPen(QPen(kColours[k], k == 0 ? 2 : 1.5));
      // A gap of more than one period breaks the line.
      QVector<double> keys;
      QVector<double> values;
      keys.reserve(static_cast<int>(r.Samples.size()) * 2);
      values.reserve(keys.capacity());
      double previous = -1;
      for (const TReportSample& s : r.Samples) {
        const double hour = (s.Time - report.Day) * 24.0;
        if (previous >= 0 && hour - previous > 5.5 / 60) {
          keys << (previous + hour) / 2;
          values << std::numeric_limits<double>::quiet_NaN();
        }
        keys << hour;
        values << s.Value[k];
        previous = hour;
      }
      g->setData(keys, values, true);
      bool found = false;
      const QCPRange range = g->getValueRange(found);
      if (found) {
        const double pad = std::max(range.size() * 0.08, 0.5);
        axes[k]->setRange(range.lower - pad, range.upper + pad);
      } else {
        axes[k]->setRange(0, 1);
      }
    }
  }
  // Each panel's caption keeps its height; the axis rects share the rest.
  for (int i = 0; i < row; i += 2) plot.plotLayout()->setRowStretchFactor(i, 0.01);

  const QSize size = ReportChartSize(static_cast<int>(report.Rooms.size()));
  const QPixmap pixmap = plot.toPixmap(size.width(), size.height(), 1.0);
  // Opaque RGB at zlib's fastest level (Qt's PNG quality 85): a quarter less time than the
  // default level, for a file a tenth larger (about 35 KiB a room).
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", 85)) return {};
  return png;
}

}  // namespace velk
