// SPDX-License-Identifier: MIT
#include "views/hist_graph_form.h"

#include <qcustomplot.h>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "views/chart_style.h"

namespace velk {

// Builds the chart, the one bar series and its styling once. FillChart later replaces only the
// data, the bar width and the ranges, so every ShowHistogram reuses these objects.
THistGraphForm::THistGraphForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HistGraphForm"));
  setWindowTitle(QStringLiteral("ヒストグラム"));
  setModal(true);

  CHist = new QCustomPlot(this);
  CHist->setObjectName(QStringLiteral("CHist"));
  CHist->setBackground(ChartBackground());
  CHist->axisRect()->setBackground(QColor(255, 255, 224));
  CHist->yAxis->setLabel(QStringLiteral("分"));
  // With an empty interaction set, the ranges that FillChart sets stay as set.
  CHist->setInteractions(QCP::Interactions());  // no zoom, no drag
  Bars = new QCPBars(CHist->xAxis, CHist->yAxis);
  Bars->setName(QStringLiteral("histogram"));
  QColor fill(Qt::red);
  fill.setAlpha(64);  // 75 % transparent
  Bars->setPen(QPen(Qt::red, 2));
  Bars->setBrush(fill);

  BBClose = new QPushButton(QStringLiteral("OK"), this);
  BBClose->setObjectName(QStringLiteral("BBClose"));
  BBClose->setDefault(true);
  connect(BBClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BBClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CHist, 1);
  layout->addLayout(buttons);
  setFixedSize(640, 420);
}

void THistGraphForm::SetTitle(const std::string& itemName, const std::string& unit) {
  const QString name = QString::fromStdString(itemName);
  setWindowTitle(QStringLiteral("ヒストグラム: ") + name);
  CHist->xAxis->setLabel(unit.empty() ? name
                                      : name + QStringLiteral(" [") + QString::fromStdString(unit) +
                                            QLatin1Char(']'));
}

// Bins() always has 31 entries, so indexes 0 and 1 exist even without values.
void THistGraphForm::FillChart() {
  hist_.ComputeBins();
  QVector<double> keys;
  QVector<double> values;
  for (const THistBin& bin : hist_.Bins()) {
    keys.push_back(bin.Position);
    // Each value is one five-minute record, so count × 5 gives minutes, which matches the "分" axis
    // label.
    values.push_back(bin.Count * 5.0);  // each value stands for five minutes
  }
  // Bars as wide as a bin.
  const double width = std::abs(hist_.Bins()[1].Position - hist_.Bins()[0].Position);
  // A zero, infinite or NaN spacing takes the single-bar branch. This covers the case without
  // values (every position 0, count 0) and the case of one distinct value.
  if (width > 0 && std::isfinite(width)) {
    Bars->setData(keys, values);
    Bars->setWidth(width);
    CHist->rescaleAxes();
  } else {
    // No spread: the one bar at its value, the axis a unit either side of it.
    const THistBin& bar = hist_.Bins()[0];
    Bars->setData({bar.Position}, {bar.Count * 5.0});
    Bars->setWidth(0.2);
    CHist->xAxis->setRange(bar.Position - 1.0, bar.Position + 1.0);
    // The y range keeps at least 5 minutes, so an empty histogram still has a visible axis.
    CHist->yAxis->setRange(0, std::max(bar.Count * 5.0, 5.0));
  }
  // This holds the lower end of the minutes axis at zero in both branches.
  CHist->yAxis->setRangeLower(0);
  CHist->replot();
}

void THistGraphForm::ShowHistogram() {
  FillChart();
  if (parentWidget()) {
    const QRect frame = parentWidget()->window()->geometry();
    // Because the dialog has a fixed size, moving by the difference of the centres places it over
    // the middle of the parent's top-level window.
    move(frame.center() - rect().center());
  }
  // This blocks until OK, which calls accept, closes the dialog.
  exec();
}

}  // namespace velk
