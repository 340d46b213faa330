// SPDX-License-Identifier: MIT
#include "views/past_status_form.h"

#include <qcustomplot.h>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "base/date_format.h"
#include "store/record_stats.h"
#include "store/system_log.h"
#include "views/chart_style.h"
#include "views/day_sel_form.h"
#include "views/event_line.h"
#include "views/hist_graph_form.h"
#include "views/past_export.h"

namespace velk {
namespace {

// Ticks held before "◀" or "▶" starts repeating; one for the process.
int RepeatDelay = 0;
// The timer ticks every 100 ms, so a held arrow starts repeating on the sixth tick after the press
// and then steps once per tick.
constexpr int kRepeatDelayTicks = 5;

// These are also the button-group ids, so idClicked hands SB5MinClick the span in days.
constexpr int kSpans[4] = {1, 7, 30, 120};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Bottom-axis ticks at exact date-time steps of date values, labelled in the window's format.
class TDateValueTicker : public QCPAxisTicker {
 public:
  void SetFormat(const char* format) { format_ = format; }

 protected:
  // Date values count days, so range.size() is the window's length. The first listed step not
  // below an even share of it is used: a 1-day range over 8 ticks wants 180 minutes, which is
  // listed, and a 7-day range wants 1260, so 1440 is taken.
  double getTickStep(const QCPRange& range) override {
    // In minutes: 5 minutes to 12 hours, then 1 to 30 days.
    static constexpr int kStepMinutes[] = {5,   10,   15,   30,   60,    120,   180,   360,
                                           720, 1440, 2880, 7200, 10080, 14400, 21600, 43200};
    const double wanted = range.size() / std::max(tickCount(), 1);
    for (int minutes : kStepMinutes) {
      if (minutes * kMinute >= wanted) return minutes * kMinute;
    }
    // Beyond 30 days a tick, the step is rounded up to a multiple of 30 days: wanting 40 gives 60.
    return 30 * std::ceil(wanted / 30);
  }
  // The format is the one Redraw set for the current window.
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    return Q(FormatDateTime(format_, tick));
  }

 private:
  const char* format_ = "mm/dd hh:nn";
};

}  // namespace

// The ranges of the zoomable axes, kept for "🔎 戻す".
struct TPastStatusForm::TAxisRanges {
  // The x axis, the left and right axes of the first two items, and the custom axes of the third
  // and fourth.
  QCPRange X;
  QCPRange Left;
  QCPRange Right;
  QCPRange Custom0;
  QCPRange Custom1;
};

TPastStatusForm::TPastStatusForm(const TAppEnv& env, TStores& stores, QWidget* parent)
    : TItemBaseForm(QStringLiteral("過去の記録"), parent), env_(env), stores_(stores) {
  // BuildControls creates CtMain and the boxes, BuildChart then configures the plot, and
  // ApplyCheckRules reads the boxes, so the three must run in this order.
  BuildControls();
  BuildChart();
  ApplyCheckRules();
  // The 100 ms tick drives only the auto-repeat of "◀" and "▶".
  TimerS1S.setInterval(100);
  connect(&TimerS1S, &QTimer::timeout, this, &TPastStatusForm::TimerS1STimer);
  TimerS1S.start();
}

TPastStatusForm::~TPastStatusForm() = default;

void TPastStatusForm::BuildControls() {
  static const char* const kKindNames[kKindCount] = {"CBAvg",  "CBMax",   "CBMin",    "CB3Avg",
                                                     "CB5Avg", "CB15Avg", "CBChandle"};
  static const char* const kKindCaptions[kKindCount] = {
      "平均値", "最高値", "最低値", "3移動平均", "7移動平均", "15移動平均", "ローソク"};
  auto* kinds = new QGroupBox(QStringLiteral("表示内容"), this);
  auto* kindGrid = new QGridLayout(kinds);
  for (int k = 0; k < kKindCount; ++k) {
    // The boxes start from the defaults of checks_: the average alone.
    CBKind[k] = new QCheckBox(QString::fromUtf8(kKindCaptions[k]), kinds);
    CBKind[k]->setObjectName(QString::fromUtf8(kKindNames[k]));
    CBKind[k]->setChecked(checks_.Kind[k]);
    // Four kind boxes per row: 0 to 3 above, 4 to 6 below.
    kindGrid->addWidget(CBKind[k], k / 4, k % 4);
    // Every kind box goes through CBAvgClick, which rereads all boxes and applies the rules.
    connect(CBKind[k], &QCheckBox::clicked, this, &TPastStatusForm::CBAvgClick);
  }
  auto* items = new QGroupBox(QStringLiteral("表示項目"), this);
  auto* itemGrid = new QGridLayout(items);
  for (int i = 0; i < kItemCount; ++i) {
    // Captions come later, from the shown slot's item names, in SetItemCaptions.
    CBItem[i] = new QCheckBox(items);
    CBItem[i]->setObjectName(QStringLiteral("CBItem%1").arg(i + 1));
    CBItem[i]->setProperty("item", i);
    // Ten items fill two rows of five; row 2 holds the limit label.
    itemGrid->addWidget(CBItem[i], i / 5, i % 5);
    connect(CBItem[i], &QCheckBox::clicked, this, &TPastStatusForm::OnItemClick);
  }
  LItemLimit = new QLabel(items);
  LItemLimit->setObjectName(QStringLiteral("LItemLimit"));
  LItemLimit->setStyleSheet(QStringLiteral("color: #b00000;"));
  // Hidden until Redraw gives it a text from MultiItemLimitText.
  LItemLimit->setVisible(false);
  itemGrid->addWidget(LItemLimit, 2, 0, 1, 5);
  auto* top = new QHBoxLayout;
  top->addWidget(kinds, 4);
  top->addWidget(items, 5);

  // Created here so that BuildChart can configure it and the layout below can place it.
  CtMain = new QCustomPlot(this);
  CtMain->setObjectName(QStringLiteral("CtMain"));

  auto button = [this](const char* caption, const char* name, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    // An empty hint leaves the button without a tooltip.
    if (*hint) b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  static const char* const kSpanCaptions[4] = {"１日", "１週", "１ヶ月", "３ヶ月"};
  SpanGroup = new QButtonGroup(this);
  auto* bottom = new QHBoxLayout;
  for (int s = 0; s < 4; ++s) {
    SBSpan[s] = button(kSpanCaptions[s], "SBSpan", "");
    SBSpan[s]->setObjectName(QStringLiteral("SBSpan%1").arg(kSpans[s]));
    SBSpan[s]->setCheckable(true);
    // The group id is the span in days.
    SpanGroup->addButton(SBSpan[s], kSpans[s]);
    bottom->addWidget(SBSpan[s]);
  }
  // Matches the default span of 1 day in view_.
  SBSpan[0]->setChecked(true);
  connect(SpanGroup, &QButtonGroup::idClicked, this, &TPastStatusForm::SB5MinClick);

  BBRecover = button("🔎 戻す", "BBRecover", "拡大を元に戻す");
  // Enabled only while a zoom can be undone.
  BBRecover->setEnabled(false);
  BBHistogram = button("ヒストグラム", "BBHistogram", "表示期間のヒストグラム");
  BBSaveCsv = button("CSV保存...", "BBSaveCsv", "表示期間の記録をCSVファイルに保存");
  BBStartDay = button("開始日", "BBStartDay", "定植日に戻る");
  BBBack = button("◀", "BBBack", "1期間分戻る");
  BBSelDay = button("メモ・出来事", "BBSelDay", "");
  BBFront = button("▶", "BBFront", "1期間分進む");
  BBNewest = button("最新", "BBNewest", "最新に進む");
  // Narrow span and arrow buttons keep the row within the main window's width of 1008.
  for (QPushButton* b : SBSpan) b->setFixedWidth(70);
  BBBack->setFixedWidth(44);
  BBFront->setFixedWidth(44);
  bottom->addSpacing(12);
  bottom->addWidget(BBRecover);
  bottom->addWidget(BBHistogram);
  bottom->addWidget(BBSaveCsv);
  bottom->addStretch();
  for (QPushButton* b : {BBStartDay, BBBack, BBSelDay, BBFront, BBNewest}) bottom->addWidget(b);

  connect(BBRecover, &QPushButton::clicked, this, &TPastStatusForm::BBRecoverClick);
  connect(BBHistogram, &QPushButton::clicked, this, &TPastStatusForm::BBHistogramClick);
  connect(BBSaveCsv, &QPushButton::clicked, this, &TPastStatusForm::BBSaveCsvClick);
  connect(BBSelDay, &QPushButton::clicked, this, &TPastStatusForm::BBSelDayClick);
  // Each navigation button passes its step value; BBTermChangeClick drops the shading first.
  connect(BBStartDay, &QPushButton::clicked, this, [this] { BBTermChangeClick(kStepFirst); });
  connect(BBBack, &QPushButton::clicked, this, [this] { BBTermChangeClick(kStepBack); });
  connect(BBFront, &QPushButton::clicked, this, [this] { BBTermChangeClick(kStepFront); });
  connect(BBNewest, &QPushButton::clicked, this, [this] { BBTermChangeClick(kStepNewest); });
  // Press, release and leave of the arrows drive the auto-repeat.
  BBBack->installEventFilter(this);
  BBFront->installEventFilter(this);

  // The chart takes all spare height (stretch 1) between the check boxes and the button row.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addWidget(CtMain, 1);
  layout->addLayout(bottom);
}

void TPastStatusForm::BuildChart() {
  QCustomPlot* c = CtMain;
  c->setCursor(Qt::CrossCursor);
  c->setBackground(ChartBackground());
  c->axisRect()->setBackground(Qt::NoBrush);
  // A compact legend in a row of its own above the plot, where it covers no data: at its left,
  // beside an empty element that takes the rest of the width.
  c->setAutoAddPlottableToLegend(false);
  c->legend->setVisible(false);
  auto* legendRow = new QCPLayoutGrid;
  // The new row 0 pushes the axis rect to row 1, and the near-zero stretch gives the legend row
  // only the height it needs.
  c->plotLayout()->insertRow(0);
  c->plotLayout()->addElement(0, 0, legendRow);
  c->plotLayout()->setRowStretchFactor(0, 0.001);
  // The left margin of 70 matches the axis rect's minimum left margin, so the legend starts where
  // the plot does.
  legendRow->setMargins(QMargins(70, 4, 0, 0));
  legendRow->addElement(0, 0, c->legend);
  legendRow->addElement(0, 1, new QCPLayoutElement(c));
  // Column 0 keeps the legend's own width, and the empty element in column 1 takes the rest.
  legendRow->setColumnStretchFactor(0, 0.001);
  c->legend->setFont(QFont(QStringLiteral("Verdana"), 8));
  c->legend->setIconSize(18, 8);
  c->legend->setMargins(QMargins(4, 2, 4, 2));
  c->legend->setRowSpacing(0);
  c->legend->setColumnSpacing(6);
  // Entries fill across, eight to a row, before wrapping.
  c->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  c->legend->setWrap(8);
  c->legend->setBrush(QColor(255, 255, 255, 200));
  c->legend->setBorderPen(QPen(QColor(160, 160, 160)));
  // 70 pixels on each side leave room for the custom axes, which sit 45 beyond the left and right
  // axes.
  c->axisRect()->setMinimumMargins(QMargins(70, 3, 70, 10));
  c->setNoAntialiasingOnDrag(true);

  QCPAxis* left = c->yAxis;
  QCPAxis* right = c->yAxis2;
  auto colourAxis = [](QCPAxis* axis, const QColor& colour) {
    axis->setBasePen(QPen(colour));
    axis->setTickPen(QPen(colour));
    axis->setSubTickPen(QPen(colour));
    axis->setTickLabelColor(colour);
  };
  // The axis colours match the lines of "系統１" (red, left) and "系統２" (blue, right).
  colourAxis(left, Qt::red);
  right->setVisible(true);
  colourAxis(right, Qt::blue);
  right->grid()->setVisible(false);
  c->xAxis->setTickLabelFont(QFont(QStringLiteral("Verdana"), 8));
  auto ticker = QSharedPointer<TDateValueTicker>::create();
  ticker->setTickCount(8);
  c->xAxis->setTicker(ticker);

  QCPAxisRect* rect = c->axisRect();
  // Indices 0 and 1 carry the third and fourth items' lines, 3 the axis series, and 4 the markup
  // band and event markers.
  CustomAxis[0] = rect->addAxis(QCPAxis::atLeft);
  CustomAxis[1] = rect->addAxis(QCPAxis::atRight);
  CustomAxis[2] = rect->addAxis(QCPAxis::atLeft);
  CustomAxis[3] = rect->addAxis(QCPAxis::atRight);
  CustomAxis[4] = rect->addAxis(QCPAxis::atRight);
  colourAxis(CustomAxis[0], QColor(0, 255, 0));
  colourAxis(CustomAxis[1], QColor(255, 0, 255));
  colourAxis(CustomAxis[2], Qt::darkGray);
  for (int a : {0, 1}) {
    // Offset 45 draws these axes outside the left and right axes rather than on top of them.
    CustomAxis[a]->setOffset(45);
    CustomAxis[a]->grid()->setVisible(false);
  }
  // Axis 2 carries no series; 3 holds the time-axis points at 0 of 0..100; 4 the band, 0..1.
  CustomAxis[2]->setVisible(false);
  // Axis-series points at 0 of 0..100 lie on the bottom edge of the plot.
  CustomAxis[3]->setRange(0, 100);
  CustomAxis[3]->setVisible(false);
  // On 0..1 a point at 1 reaches the top; the band and the marker lines rely on this.
  CustomAxis[4]->setRange(0, 1);
  CustomAxis[4]->setVisible(false);

  struct TLine {
    const char* Title;
    QColor Colour;
    double Width;
    Qt::PenStyle Style;
    QCPAxis* Axis;
  };
  // Row s sets up LineSeries[s], which FillPlottables fills from chart_.Series[s], so the rows
  // must keep the order of TPastSeriesIndex.
  const TLine lines[kLineSeriesCount] = {
      {"平均", Qt::red, 2, Qt::SolidLine, left},
      {"最大", Qt::red, 1, Qt::DotLine, left},
      {"最小", Qt::red, 1, Qt::DotLine, left},
      {"3移動平均", Qt::blue, 2, Qt::SolidLine, left},
      {"7移動平均", QColor(255, 128, 0), 2, Qt::SolidLine, left},
      {"15移動平均", QColor(0, 128, 0), 2, Qt::SolidLine, left},
      {"系統１", Qt::red, 2, Qt::SolidLine, left},
      {"系統２", Qt::blue, 2, Qt::SolidLine, right},
      {"系統３", QColor(0, 255, 0), 2, Qt::SolidLine, CustomAxis[0]},
      {"系統４", QColor(255, 0, 255), 2, Qt::SolidLine, CustomAxis[1]},
      {"軸表示用", Qt::yellow, 1, Qt::SolidLine, CustomAxis[3]},
  };
  for (int s = 0; s < kLineSeriesCount; ++s) {
    LineSeries[s] = c->addGraph(c->xAxis, lines[s].Axis);
    LineSeries[s]->setName(QString::fromUtf8(lines[s].Title));
    LineSeries[s]->setPen(QPen(lines[s].Colour, lines[s].Width, lines[s].Style));
    // Adaptive sampling thins the many 5-minute points that share a pixel column.
    LineSeries[s]->setAdaptiveSampling(true);
  }

  // One plottable per colour. FillPlottables sorts the candles into them by Up, so two-colour mode
  // is off.
  auto candles = [c, left](const QColor& colour, const char* name) {
    auto* f = new QCPFinancial(c->xAxis, left);
    f->setName(QString::fromUtf8(name));
    f->setChartStyle(QCPFinancial::csCandlestick);
    f->setWidthType(QCPFinancial::wtAbsolute);
    // With wtAbsolute the candles stay 7 pixels wide whatever the zoom.
    f->setWidth(7);
    f->setTwoColored(false);
    f->setPen(QPen(colour));  // the wick in the body's colour: no outline
    f->setBrush(colour);
    return f;
  };
  // ShowLegend uses CandleUp for the legend's candle entry.
  CandleUp = candles(QColor(255, 179, 179), "candle");
  CandleDown = candles(QColor(128, 255, 255), "candle");

  // The band gets two points at y = 1 on a 0..1 axis. Its brush fills down to 0, so the band
  // covers the full height between them.
  MarkupBack = c->addGraph(c->xAxis, CustomAxis[4]);
  MarkupBack->setName(QStringLiteral("MarkupBack"));
  MarkupBack->setPen(Qt::NoPen);
  QColor band(Qt::yellow);
  band.setAlpha(64);  // 75 % transparent
  MarkupBack->setBrush(band);
  MarkupBack->setVisible(false);
  // The band lies behind the lines.
  MarkupBack->setLayer(QStringLiteral("background"));

  // Rectangle zoom with our own undo stack; the rectangle is red.
  c->setSelectionRectMode(QCP::srmCustom);
  c->selectionRect()->setPen(QPen(Qt::red));
  c->selectionRect()->setBrush(Qt::NoBrush);
  // In custom mode QCustomPlot only reports the rectangle; CtMainZoom applies the zoom and keeps
  // the undo stack.
  connect(c->selectionRect(), &QCPSelectionRect::accepted, this,
          [this](const QRect& r, QMouseEvent*) { CtMainZoom(r); });
  // The press and release rows give the value span of the third and fourth items' axes in
  // CtMainZoom.
  connect(c, &QCustomPlot::mousePress, this,
          [this](QMouseEvent* e) { mouseDownRow_ = static_cast<int>(e->position().y()); });
  connect(c, &QCustomPlot::mouseRelease, this,
          [this](QMouseEvent* e) { mouseUpRow_ = static_cast<int>(e->position().y()); });
  // Hovering within 3 pixels of an event marker shows the text MarkerTextAt builds; anywhere else
  // the tooltip is hidden.
  connect(c, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
    const QString text = MarkerTextAt(static_cast<int>(e->position().x()));
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(e->globalPosition().toPoint(), text, CtMain);
    }
  });
  PrepareBottomAxis();
}

int TPastStatusForm::ShownSlot() const {
  // Out-of-range slots fall back to 0, so every store lookup through ShownSlot stays inside the
  // six slots.
  return view_.Slot >= 0 && view_.Slot < kRoomSlots ? view_.Slot : 0;
}

void TPastStatusForm::SetItemCaptions() {
  const int slot = ShownSlot();
  for (int i = 0; i < kItemCount; ++i) {
    // Plain text: an item name is never read as a mnemonic or markup.
    QString name = Q(stores_.RoomEst[slot].Data[i].Name);
    CBItem[i]->setText(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
}

void TPastStatusForm::RefreshView() {
  SetItemCaptions();
}

void TPastStatusForm::SetRoomSlot(int slot) {
  TItemBaseForm::SetRoomSlot(slot);
  // FollowRoomSlot takes the six stores as an array of pointers.
  const TRoomDat* stores[kRoomSlots];
  for (int s = 0; s < kRoomSlots; ++s) stores[s] = &stores_.Dat(s);
  // While a zoom is active, the window stays where it is.
  const TFollow f = FollowRoomSlot(view_, stores, slot, Zoomed(), env_.Today());
  // Captions are set before the redraw, so the boxes show the new slot's items.
  if (f.Captions) SetItemCaptions();
  if (f.Redraw) {
    PrepareBottomAxis();
    Redraw();
  }
}

void TPastStatusForm::ReadChecks() {
  // After a click the boxes hold the current state, so checks_ is refreshed from them before the
  // rules run.
  for (int k = 0; k < kKindCount; ++k) checks_.Kind[k] = CBKind[k]->isChecked();
  for (int i = 0; i < kItemCount; ++i) checks_.Item[i] = CBItem[i]->isChecked();
}

void TPastStatusForm::ShowChecks() {
  for (int k = 0; k < kKindCount; ++k) {
    // setChecked does not emit clicked, so showing the checks starts no new round of rules.
    CBKind[k]->setChecked(checks_.Kind[k]);
    CBKind[k]->setEnabled(checks_.KindEnabled[k]);
  }
  for (int i = 0; i < kItemCount; ++i) {
    CBItem[i]->setChecked(checks_.Item[i]);
    CBItem[i]->setEnabled(checks_.ItemEnabled[i]);
  }
}

void TPastStatusForm::ApplyCheckRules() {
  ReadChecks();
  ApplyPastCheckRules(checks_, view_.Span);
  ShowChecks();
}

void TPastStatusForm::CBAvgClick() {
  // The rules run before the redraw because BuildPastChart draws from checks_.
  ApplyCheckRules();
  PrepareBottomAxis();
  Redraw();
}

void TPastStatusForm::OnItemClick() {
  CBAvgClick();
}

void TPastStatusForm::SB5MinClick(int span) {
  view_.Span = span;
  // Keeps the group's checked button on the span.
  if (QAbstractButton* b = SpanGroup->button(span)) b->setChecked(true);
  // A new span can untick moving averages and candles, so the rules run again.
  CBAvgClick();
}

void TPastStatusForm::PrepareBottomAxis() {
  // A fixed range; the redraw sets the window's label format.
  auto ticker = CtMain->xAxis->ticker().dynamicCast<TDateValueTicker>();
  // Redraw sets the window's own format from chart_.Window.
  if (ticker) ticker->SetFormat("mm/dd hh:nn");
}

// Undoes every zoom level first, so the new data are scaled automatically. It then builds the
// chart from the store and hands it to the plottables, axes, legend, band and markers.
void TPastStatusForm::Redraw() {
  while (Zoomed()) CtMainUndoZoom();
  BBRecover->setEnabled(false);
  // All lines start hidden; the mode check below shows those of the current mode.
  for (QCPGraph* g : LineSeries) g->setVisible(false);
  CandleUp->setVisible(false);
  CandleDown->setVisible(false);

  // The same count that selects multi-item mode in BuildPastChart, so the visibility matches the
  // series built.
  const bool multi = CheckedItemCount(checks_) >= 2;
  try {
    TRoomDat& store = stores_.Dat(ShownSlot());
    // The newest date's daily record is built once after midnight: bring it up to date.
    if (IsDailySpan(view_.Span)) RebuildNewestDay(store);
    BuildPastChart(store, checks_, view_.Span, view_.WindowEnd, chart_);
  } catch (const std::exception&) {
    WriteSystemLog(env_, multi ? "PastStatus: Multiモードグラフ描写異常"
                               : "PastStatus: Singleモードグラフ描写異常");
  }
  FillPlottables();
  for (int s = 0; s < kLineSeriesCount; ++s) {
    // Multi mode shows only the four item lines and the axis series. Single mode shows all eleven,
    // with the item lines empty.
    const bool inMode = s >= kSerLine1 || !multi;
    LineSeries[s]->setVisible(inMode);
  }
  CandleUp->setVisible(!multi);
  CandleDown->setVisible(!multi);

  const TPastWindow& w = chart_.Window;
  // Smooth lines cost about 8 ms per thousand points: a week of 5-minute records is drawn with
  // plain ones so that the once-a-second follow stays light.
  CtMain->setNotAntialiasedElement(QCP::aePlottables, w.Count > 288);
  auto ticker = CtMain->xAxis->ticker().dynamicCast<TDateValueTicker>();
  if (ticker) ticker->SetFormat(w.LabelFormat);
  CtMain->xAxis->setRange(w.Start, w.End);
  LabelValueAxes(multi);
  const std::string limit = MultiItemLimitText(chart_, checks_, stores_.RoomEst[ShownSlot()]);
  LItemLimit->setText(QString::fromStdString(limit));
  LItemLimit->setVisible(!limit.empty());
  // Scaling follows FillPlottables and the visibility set above because it measures the visible
  // plottables.
  ScaleValueAxes();
  ShowLegend();
  DrawMarkupBand();
  DrawEventMarkers();
  CtMain->replot();
}

void TPastStatusForm::FillPlottables() {
  for (int s = 0; s < kLineSeriesCount; ++s) {
    const TPastSeries& src = chart_.Series[s];
    QVector<QCPGraphData> points(static_cast<qsizetype>(src.X.size()));
    for (size_t p = 0; p < src.X.size(); ++p) {
      points[static_cast<qsizetype>(p)] = QCPGraphData(src.X[p], src.Y[p]);
    }
    // Passed as sorted, since the walk adds x in ascending order; NaN values stay in as gaps.
    LineSeries[s]->data()->set(points, true);
  }
  QVector<QCPFinancialData> up;
  QVector<QCPFinancialData> down;
  // Up candles go to the light red plottable and the others to the cyan one.
  for (const TCandle& k : chart_.Candles) {
    (k.Up ? up : down).push_back(QCPFinancialData(k.Time, k.Open, k.High, k.Low, k.Close));
  }
  CandleUp->data()->set(up, true);
  CandleDown->data()->set(down, true);
}

void TPastStatusForm::LabelValueAxes(bool multi) {
  const TRoomEst& room = stores_.RoomEst[ShownSlot()];
  auto label = [&room](int item) {
    // No item: an empty label.
    if (item < 0) return QString();
    const TDataEst& d = room.Data[item];
    return d.Unit.empty() ? Q(d.Name) : Q(d.Name + " [" + d.Unit + "]");
  };
  // Each axis is shown, named after its item, only while it carries one.
  QCPAxis* axes[kMultiItemMax] = {CtMain->yAxis, CtMain->yAxis2, CustomAxis[0], CustomAxis[1]};
  for (int k = 0; k < kMultiItemMax; ++k) {
    // Single mode labels only the left axis, with the ticked item of lowest index.
    const int item = multi ? chart_.MultiItems[k] : (k == 0 ? FirstCheckedItem(checks_) : -1);
    axes[k]->setLabel(label(item));
    // The label takes the tick colour of its axis.
    axes[k]->setLabelColor(axes[k]->tickLabelColor());
    // The left axis stays visible even without an item.
    if (k > 0) axes[k]->setVisible(item >= 0);
  }
}

void TPastStatusForm::ScaleValueAxes() {
  for (QCPAxis* axis : {CtMain->yAxis, CtMain->yAxis2, CustomAxis[0], CustomAxis[1]}) {
    // The range of the visible data on the axis; an axis without any keeps a fixed range.
    bool found = false;
    QCPRange data;
    for (QCPAbstractPlottable* p : axis->plottables()) {
      // Hidden plottables are left out: in multi mode, the single-item lines and the candles.
      if (!p->realVisibility()) continue;
      bool here = false;
      const QCPRange r = p->getValueRange(here);
      // A plottable without values on this axis does not change the range.
      if (!here) continue;
      if (found) {
        data.expand(r);
      } else {
        data = r;
      }
      found = true;
    }
    // An axis with no visible data gets 0 to 10 from PaddedValueRange.
    const TValueRange r = PaddedValueRange(found, data.lower, data.upper);
    axis->setRange(r.Lower, r.Upper);
  }
}

void TPastStatusForm::ShowLegend() {
  QCPLegend* legend = CtMain->legend;
  legend->clearItems();
  const std::vector<TLegendEntry> entries =
      PastLegendEntries(chart_, checks_, stores_.RoomEst[ShownSlot()]);
  for (const TLegendEntry& e : entries) {
    // The candle entry is drawn with CandleUp's icon.
    QCPAbstractPlottable* p = e.Series == kSerCandle ? static_cast<QCPAbstractPlottable*>(CandleUp)
                                                     : LineSeries[e.Series];
    // The plottable takes the legend name, so "系統１" shows its item's name and "平均" becomes "平均値".
    p->setName(Q(e.Name));
    legend->addItem(new QCPPlottableLegendItem(legend, p));
  }
  legend->setVisible(!entries.empty());
}

void TPastStatusForm::DrawMarkupBand() {
  // Cleared and hidden first, so a view without shading draws no band.
  MarkupBack->data()->clear();
  MarkupBack->setVisible(false);
  double from = 0;
  double to = 0;
  if (!MarkupBand(view_, from, to)) return;
  // Two points at the top of the 0..1 axis; the brush fills the band down to 0.
  MarkupBack->addData(from, 1);
  MarkupBack->addData(to, 1);
  MarkupBack->setVisible(true);
}

void TPastStatusForm::DrawEventMarkers() {
  // removeItem also deletes the item, so the pointers are dropped next.
  for (QCPAbstractItem* item : markerItems_) CtMain->removeItem(item);
  markerItems_.clear();
  const int slot = ShownSlot();
  // Kept so that MarkerTextAt can use them between redraws.
  markers_ = EventMarkersIn(stores_.RoomEvent[slot], chart_.Window.Start, chart_.Window.End);
  for (const TEventMarker& m : markers_) {
    auto* line = new QCPItemStraightLine(CtMain);
    line->setClipToAxisRect(true);
    line->point1->setAxes(CtMain->xAxis, CustomAxis[4]);
    line->point2->setAxes(CtMain->xAxis, CustomAxis[4]);
    // Both points share x and reach from 0 to 1 on the band axis, which makes a full-height line;
    // clipping keeps it inside the axis rect.
    line->point1->setCoords(m.Time, 0);
    line->point2->setCoords(m.Time, 1);
    line->setPen(QPen(QColor(128, 0, 128), 1, Qt::DashLine));
    line->setSelectable(false);
    markerItems_.push_back(line);
  }
}

QString TPastStatusForm::MarkerTextAt(int pixelX) const {
  QString text;
  for (const TEventMarker& m : markers_) {
    const double x = CtMain->xAxis->coordToPixel(m.Time);
    // A marker at pixel 200 answers a mouse at 197 to 203.
    if (std::abs(x - pixelX) > 3) continue;
    // Markers close together show one line each.
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += Q(FormatDateTime("yyyy/mm/dd hh:nn ", m.Time)) + Q(std::string(ShownEventText(m.Text)));
  }
  return text;
}

void TPastStatusForm::CtMainZoom(const QRect& rect) {
  if (rect.width() < 4 || rect.height() < 4) return;  // a click, not a rectangle
  // The ranges from before the zoom go on the stack, so each undo returns one level.
  const TAxisRanges before{CtMain->xAxis->range(), CtMain->yAxis->range(), CtMain->yAxis2->range(),
                           CustomAxis[0]->range(), CustomAxis[1]->range()};
  zoomStack_.push_back(before);
  // The rectangle's x edges become the new time range.
  CtMain->xAxis->setRange(QCPRange(CtMain->xAxis->pixelToCoord(rect.left()),
                                   CtMain->xAxis->pixelToCoord(rect.right())));
  for (QCPAxis* axis : {CtMain->yAxis, CtMain->yAxis2}) {
    // Pixel rows grow downwards, so the bottom edge gives the lower value; normalize also covers a
    // reversed result.
    QCPRange r(axis->pixelToCoord(rect.bottom()), axis->pixelToCoord(rect.top()));
    r.normalize();
    axis->setRange(r);
  }
  // The third and fourth items' axes span the rows of the release (minimum) and the press.
  for (int a : {0, 1}) {
    QCPRange r(CustomAxis[a]->pixelToCoord(mouseUpRow_),
               CustomAxis[a]->pixelToCoord(mouseDownRow_));
    r.normalize();
    CustomAxis[a]->setRange(r);
  }
  BBRecover->setEnabled(true);
  CtMain->replot();
}

void TPastStatusForm::CtMainUndoZoom() {
  if (zoomStack_.empty()) return;
  const TAxisRanges r = zoomStack_.back();
  zoomStack_.pop_back();
  CtMain->xAxis->setRange(r.X);
  CtMain->yAxis->setRange(r.Left);
  CtMain->yAxis2->setRange(r.Right);
  CustomAxis[0]->setRange(r.Custom0);
  CustomAxis[1]->setRange(r.Custom1);
  if (zoomStack_.empty()) ScaleValueAxes();  // back to automatic scaling
}

void TPastStatusForm::BBRecoverClick() {
  CtMainUndoZoom();
  // Stays enabled while lower zoom levels remain.
  BBRecover->setEnabled(Zoomed());
  CtMain->replot();
}

void TPastStatusForm::RunStep(int value) {
  const int slot = ShownSlot();
  // A step reads the shown slot's store, and its start date for "開始日".
  StepWindow(view_, stores_.Dat(slot), stores_.RoomInfo[slot], value, env_.Today());
  PrepareBottomAxis();
  Redraw();
}

void TPastStatusForm::BBTermChangeClick(int value) {
  // A clicked step ends the shading; RunStep alone keeps it.
  view_.MarkupDay = 0;
  view_.MarkupEnd = 0;
  RunStep(value);
}

bool TPastStatusForm::eventFilter(QObject* watched, QEvent* event) {
  const bool front = watched == BBFront;
  if (front || watched == BBBack) {
    bool& held = front ? frontHeld_ : backHeld_;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        held = true;
        // Each press restarts the delay before repetition.
        RepeatDelay = kRepeatDelayTicks;
        break;
      case QEvent::MouseButtonRelease:
      case QEvent::Leave:
        held = false;
        break;
      default:
        break;
    }
  }
  // The event is passed on, so the button still emits clicked on release and a short press steps
  // once.
  return TItemBaseForm::eventFilter(watched, event);
}

void TPastStatusForm::TimerS1STimer() {
  // Qt tells of leaving a pressed button only after the release: a button no longer down (the
  // mouse moved off it) stops the repetition.
  frontHeld_ = frontHeld_ && BBFront->isDown();
  backHeld_ = backHeld_ && BBBack->isDown();
  // With no arrow held there is nothing to repeat.
  if (!frontHeld_ && !backHeld_) return;
  if (RepeatDelay > 0) {
    --RepeatDelay;
    return;
  }
  // Repeated steps keep the shaded day.
  if (frontHeld_) RunStep(kStepFront);
  if (backHeld_) RunStep(kStepBack);
}

void TPastStatusForm::BBSelDayClick() {
  // Without the dialog, or with an out-of-range slot, nothing opens.
  if (!daySel_ || view_.Slot < 0 || view_.Slot >= kRoomSlots) return;
  daySel_->SetSlot(view_.Slot);
  // The dialog opens on the window's middle.
  daySel_->PresetDate(DaySelectionPreset(view_));
  // Cancel leaves the window and the shading as they are.
  if (daySel_->exec() != QDialog::Accepted) return;
  CentreOnDay(view_, stores_.Dat(view_.Slot), daySel_->SelectedDate());
  PrepareBottomAxis();
  Redraw();
}

void TPastStatusForm::ShowPeriod(TDateTime begin, TDateTime end, int item) {
  // A 3-day period needs span 7. The span is set first, so the check rules and the centring below
  // use it.
  const int span = SpanForPeriod(begin, end);
  view_.Span = span;
  if (QAbstractButton* b = SpanGroup->button(span)) b->setChecked(true);
  ReadChecks();
  // The found item is ticked only when no item is.
  CheckItemWhenNone(checks_, item);
  ApplyPastCheckRules(checks_, view_.Span);
  ShowChecks();
  const int slot = ShownSlot();
  CentreOnPeriod(view_, stores_.Dat(slot), begin, end);
  PrepareBottomAxis();
  Redraw();
}

void TPastStatusForm::BBHistogramClick() {
  if (!hist_) return;
  const int item = FirstCheckedItem(checks_);
  const int kind = FirstCheckedKind(checks_);
  // Cleared first, so a case the histogram cannot show leaves it empty.
  hist_->Clear();
  // Only the average, maximum and minimum make histograms; a moving average or candles as the
  // first ticked kind leave it empty.
  if (item < 0 || kind < 0 || kind > kKindMin) return;
  const int slot = ShownSlot();
  try {
    const THistKind k = kind == kKindMax   ? THistKind::Max
                        : kind == kKindMin ? THistKind::Min
                                           : THistKind::Avg;
    // The histogram covers the window [WindowEnd - Span, WindowEnd].
    CollectHistogram(stores_.Dat(slot), item, k, view_.WindowEnd - view_.Span, view_.WindowEnd,
                     hist_->Histogram());
  } catch (const std::exception&) {
    return;
  }
  const TDataEst& data = stores_.RoomEst[slot].Data[item];
  hist_->SetTitle(data.Name, data.Unit);
  hist_->ShowHistogram();
}

bool TPastStatusForm::SaveWindowCsv(const QString& path) {
  const int slot = ShownSlot();
  TRoomDat& store = stores_.Dat(slot);
  // The same rebuild of the newest daily record as before a redraw, so the file matches the chart.
  if (IsDailySpan(view_.Span)) RebuildNewestDay(store);
  return SavePastWindowCsv(env_, path.toStdString(), stores_.RoomEst[slot], store,
                           stores_.RoomEvent[slot], view_.Span, view_.WindowEnd);
}

void TPastStatusForm::BBSaveCsvClick() {
  QFileDialog dialog(this, QStringLiteral("CSV保存"));
  dialog.setObjectName(QStringLiteral("SaveCsvDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("CSVファイル (*.csv)"));
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const int slot = ShownSlot();
  // Suggests a name from the slot number and the window's first date as yyyymmdd.
  dialog.selectFile(QStringLiteral("Room%1_%2.csv")
                        .arg(slot)
                        .arg(Q(FormatDateTime("yyyymmdd", view_.WindowEnd - view_.Span))));
  // A cancelled dialog or no chosen file saves nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  // SavePastWindowCsv has already logged the failure; this message tells the user.
  if (!SaveWindowCsv(path)) {
    QMessageBox::warning(this, QStringLiteral("CSV保存"),
                         QStringLiteral("CSVファイルを保存できませんでした。\n") + path);
  }
}

}  // namespace velk
