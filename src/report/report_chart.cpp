// SPDX-License-Identifier: MIT
#include "report/report_chart.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velk {
namespace {

// Heights in the layout's pixels: the legend, a room's caption and its panels; the lowest panel
// also carries the hours.
constexpr int kLegendHeight = 72;
// With these heights one room takes 28 + 3 × 96 + 24 = 340 layout pixels. Every height is later
// used as a row's stretch factor, so the rows share the plot's height in these proportions.
constexpr int kCaptionHeight = 28;
constexpr int kPanelHeight = 96;
constexpr int kHoursHeight = 24;
constexpr int kRoomHeight = kCaptionHeight + 3 * kPanelHeight + kHoursHeight;

// Colours of the Okabe-Ito palette, told apart also by colour-blind eyes: vermillion, blue and
// bluish green for the items, black and reddish purple for the marks.
const QColor kItemColours[3] = {QColor(213, 94, 0), QColor(0, 114, 178), QColor(0, 158, 115)};
// The band colour is black at alpha 30, so the item lines and grid still show through the shaded
// limits.
const QColor kAlarmColour(0, 0, 0);
const QColor kMemoColour(204, 121, 167);
const QColor kBandColour(0, 0, 0, 30);

// The size is in layout pixels. Rendering at kReportChartScale doubles it, so 15 becomes 30 pixels
// in the PNG.
QFont TextFont(bool bold = false) {
  QFont font(QStringLiteral("IPAexGothic"));
  font.setPixelSize(kReportChartTextPx);
  font.setBold(bold);
  return font;
}

// The unit is appended after a space only when there is one, so an item without a unit shows its
// bare name.
QString Label(const TDataEst& est) {
  return QString::fromStdString(est.Unit.empty() ? est.Name : est.Name + " " + est.Unit);
}

// The room's alarm band of an item, where its limits count (the upper above the lower).
bool HasBand(const TDataEst& est) {
  // Equal limits, such as both left at 0, count as no band. Such an item draws no shading and does
  // not widen the scale.
  return est.UpperLimit > est.LowerLimit;
}

// One scale per item across the rooms: their values and their bands, with a little room.
QCPRange ItemRange(const TStores& stores, const TDailyReport& report, int k) {
  // These start at +∞ and −∞. When no room has a sample or a band for the item, they stay
  // reversed, and the test below turns that into the range 0 to 1.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (const TRoomReport& r : report.Rooms) {
    for (const TReportSample& s : r.Samples) {
      if (std::isnan(s.Value[k])) continue;
      lo = std::min(lo, static_cast<double>(s.Value[k]));
      hi = std::max(hi, static_cast<double>(s.Value[k]));
    }
    const TDataEst& est = stores.RoomEst[r.Slot].Data[kReportChartItems[k]];
    if (HasBand(est)) {
      lo = std::min(lo, est.LowerLimit);
      hi = std::max(hi, est.UpperLimit);
    }
  }
  if (!(lo <= hi)) return {0, 1};
  // The padding is 8 % of the span but at least 0.5. Values from 18 to 28 give 17.2 to 28.8, and a
  // flat 20 gives 19.5 to 20.5.
  const double pad = std::max((hi - lo) * 0.08, 0.5);
  return {lo - pad, hi + pad};
}

// `report.Day` is the date at midnight, so a time a quarter into the day gives 6.0 h.
double Hour(const TDailyReport& report, TDateTime t) {
  return (t - report.Day) * 24.0;
}

// The line of one item; a gap of more than one period breaks it.
void FillLine(QCPGraph* g, const TDailyReport& report, const TRoomReport& r, int k) {
  QVector<double> keys;
  QVector<double> values;
  // Each sample can bring at most one extra break point, hence twice the sample count.
  keys.reserve(static_cast<int>(r.Samples.size()) * 2);
  values.reserve(keys.capacity());
  double previous = -1;
  for (const TReportSample& s : r.Samples) {
    const double hour = Hour(report, s.Time);
    // Samples come oldest first, 5 minutes apart. A step longer than 5.5 minutes inserts a NaN
    // point halfway, which QCustomPlot draws as a break in the line. The keys stay ascending,
    // which the sorted flag of setData relies on.
    if (previous >= 0 && hour - previous > 5.5 / 60) {
      keys << (previous + hour) / 2;
      values << std::numeric_limits<double>::quiet_NaN();
    }
    keys << hour;
    values << s.Value[k];
    previous = hour;
  }
  g->setData(keys, values, true);
}

// The graph has no line style, only scatter points of size 11. Unfilled shapes get a white brush,
// so they stand out from the filled ones.
QCPGraph* MarkGraph(QCustomPlot& plot, QCPAxis* x, QCPAxis* y, const QString& name,
                    QCPScatterStyle::ScatterShape shape, const QColor& colour, bool filled) {
  QCPGraph* g = plot.addGraph(x, y);
  g->setName(name);
  g->setLineStyle(QCPGraph::lsNone);
  g->setScatterStyle(
      QCPScatterStyle(shape, QPen(colour, 1.5), filled ? QBrush(colour) : QBrush(Qt::white), 11));
  return g;
}

}  // namespace

QSize ReportChartSize(int rooms) {
  // For two rooms this gives 720 × (72 + 2 × 340) × 2 = 720 × 1504 pixels.
  return {static_cast<int>(kReportChartLayoutWidth * kReportChartScale),
          static_cast<int>((kLegendHeight + kRoomHeight * rooms) * kReportChartScale)};
}

void DrawReportChart(QCustomPlot& plot, const TStores& stores, const TDailyReport& report) {
  // Clearing graphs, items and layout lets the same plot be redrawn without keeping the previous
  // day's panels.
  plot.clearGraphs();
  plot.clearItems();
  plot.plotLayout()->clear();
  plot.plotLayout()->setRowSpacing(0);
  // White rather than the views' gradient: it reads better on a phone and packs smaller.
  plot.setBackground(Qt::white);
  // Legend entries are added by hand, once, for the first room only.
  plot.setAutoAddPlottableToLegend(false);
  if (report.Rooms.empty()) return;

  auto* legend = new QCPLegend;
  plot.plotLayout()->addElement(0, 0, legend);
  legend->setFont(TextFont());
  legend->setBorderPen(Qt::NoPen);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  // The legend wraps after three entries: the three item lines, then the band and the three marks.
  legend->setWrap(3);
  legend->setIconSize(24, 14);
  legend->setRowSpacing(2);
  legend->setColumnSpacing(10);
  legend->setMargins(QMargins(8, 6, 8, 2));
  plot.plotLayout()->setRowStretchFactor(0, kLegendHeight);

  auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
  ticker->setTickStep(3);
  // With ssNone the step stays at 3 hours, giving ticks 0, 3, …, 24 whatever the width.
  ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
  // The margin group aligns the left and right margins of every panel. The 0–24 h axes then line
  // up, even though the y labels differ in width.
  auto* margins = new QCPMarginGroup(&plot);
  QCPRange ranges[3];
  // Each scale is computed once across all rooms, so every room's panel of an item shares it.
  for (int k = 0; k < 3; ++k) ranges[k] = ItemRange(stores, report, k);

  int row = 1;
  bool first = true;
  for (const TRoomReport& r : report.Rooms) {
    const TRoomEst& room = stores.RoomEst[r.Slot];
    QString title = QString::fromStdString(r.Name);
    // A room without samples is still given its caption and three empty panels.
    if (r.Samples.empty()) title += QStringLiteral("（記録なし）");
    auto* caption = new QCPTextElement(&plot, title, TextFont(true));
    caption->setMargins(QMargins(8, 8, 8, 2));
    plot.plotLayout()->addElement(row, 0, caption);
    plot.plotLayout()->setRowStretchFactor(row++, kCaptionHeight);

    QCPGraph* marks[3] = {};
    for (int k = 0; k < 3; ++k) {
      const TDataEst& est = room.Data[kReportChartItems[k]];
      auto* rect = new QCPAxisRect(&plot);
      plot.plotLayout()->addElement(row, 0, rect);
      plot.plotLayout()->setRowStretchFactor(row++,
                                             k == 2 ? kPanelHeight + kHoursHeight : kPanelHeight);
      rect->setBackground(Qt::NoBrush);
      rect->setMinimumMargins(QMargins(0, 4, 12, 2));
      rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
      QCPAxis* x = rect->axis(QCPAxis::atBottom);
      QCPAxis* y = rect->axis(QCPAxis::atLeft);
      x->setRange(0, 24);
      x->setTicker(ticker);
      x->setTickLabelFont(TextFont());
      x->setTickLabels(k == 2);  // the hours under the room's last panel
      y->setRange(ranges[k]);
      y->setTickLabelFont(TextFont());
      y->setLabelFont(TextFont());
      y->setLabel(Label(est));
      y->setLabelPadding(2);
      y->ticker()->setTickCount(3);

      if (HasBand(est)) {
        auto* band = new QCPItemRect(&plot);
        band->setClipAxisRect(rect);
        band->topLeft->setAxes(x, y);
        band->bottomRight->setAxes(x, y);
        // The band runs from the upper to the lower limit across all 24 h. It is clipped to this
        // panel and kept on the background layer, so the line is drawn over it.
        band->topLeft->setCoords(0, est.UpperLimit);
        band->bottomRight->setCoords(24, est.LowerLimit);
        band->setPen(Qt::NoPen);
        band->setBrush(kBandColour);
        band->setLayer(QStringLiteral("background"));
      }
      QCPGraph* line = plot.addGraph(x, y);
      line->setName(QString::fromStdString(est.Name));
      line->setPen(QPen(kItemColours[k], 2));
      FillLine(line, report, r, k);

      // Alarm and memo times across every panel; their marks along the top of the first.
      for (const TReportEvent& e : r.Events) {
        auto* at = new QCPItemStraightLine(&plot);
        at->setClipAxisRect(rect);
        at->point1->setAxes(x, y);
        at->point2->setAxes(x, y);
        const double hour = Hour(report, e.Time);
        // A straight-line item is infinite, so two points at y 0 and 1 give a vertical line
        // through the whole panel, whatever its y range.
        at->point1->setCoords(hour, 0);
        at->point2->setCoords(hour, 1);
        at->setPen(e.Kind == TReportEventKind::Memo ? QPen(kMemoColour, 1.5, Qt::DashLine)
                                                    : QPen(kAlarmColour, 1, Qt::DotLine));
      }
      if (k == 0) {
        marks[0] = MarkGraph(plot, x, y, QStringLiteral("警報"),
                             QCPScatterStyle::ssTriangleInverted, kAlarmColour, true);
        marks[1] = MarkGraph(plot, x, y, QStringLiteral("警報解除"), QCPScatterStyle::ssTriangle,
                             kAlarmColour, false);
        marks[2] = MarkGraph(plot, x, y, QStringLiteral("メモ"), QCPScatterStyle::ssDiamond,
                             kMemoColour, true);
        // The marks sit 10 % of the air-temperature range below its top, inside the first panel.
        const double top = ranges[0].upper - ranges[0].size() * 0.1;
        for (const TReportEvent& e : r.Events) {
          const int m = e.Kind == TReportEventKind::Raised    ? 0
                        : e.Kind == TReportEventKind::Cleared ? 1
                                                              : 2;
          marks[m]->addData(Hour(report, e.Time), top);
        }
      }
      // All rooms share the item colours, so the first room's lines stand for every room in the
      // legend.
      if (first) legend->addItem(new QCPPlottableLegendItem(legend, line));
    }
    if (first) {
      // What the band and the marks mean, after the items' lines.
      QCPGraph* band = plot.addGraph(marks[0]->keyAxis(), marks[0]->valueAxis());
      band->setName(QStringLiteral("警報の範囲"));
      band->setPen(Qt::NoPen);
      band->setBrush(kBandColour);
      legend->addItem(new QCPPlottableLegendItem(legend, band));
      for (QCPGraph* m : marks) legend->addItem(new QCPPlottableLegendItem(legend, m));
    }
    first = false;
  }
  // The geometry is in layout pixels. For two rooms this is 1504 / 2 = 752 high.
  plot.setGeometry(0, 0, kReportChartLayoutWidth,
                   ReportChartSize(static_cast<int>(report.Rooms.size())).height() /
                       static_cast<int>(kReportChartScale));
}

QByteArray ReportChartPng(const TStores& stores, const TDailyReport& report) {
  // A report without rooms returns an empty array before any plot is made.
  if (report.Rooms.empty()) return {};
  QCustomPlot plot;
  DrawReportChart(plot, stores, report);
  const QSize size = ReportChartSize(static_cast<int>(report.Rooms.size()));
  const QPixmap pixmap =
      plot.toPixmap(kReportChartLayoutWidth, size.height() / static_cast<int>(kReportChartScale),
                    kReportChartScale);
  // Opaque RGB at zlib's fastest level (Qt's PNG quality 85): a quarter less time than the
  // default level, for a file a tenth larger.
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
  QByteArray png;
  QBuffer buffer(&png);
  // An unopened buffer or a failed save returns an empty array, the same result the header gives
  // for no rooms.
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", 85)) return {};
  return png;
}

}  // namespace velk
