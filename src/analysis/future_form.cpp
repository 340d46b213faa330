// SPDX-License-Identifier: MIT
#include "analysis/future_form.h"

#include <qcustomplot.h>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>

#include "base/number_format.h"
#include "store/system_log.h"
#include "views/day_sel_form.h"

namespace velk {
namespace {

// Day 0 of the date values; ToQDate and FromQDate convert by counting whole days from it.
const QDate kDayZero(1899, 12, 30);

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QDate ToQDate(TDateTime t) {
  // floor drops the time of day before counting: 1.75 becomes day 1, which is 1899/12/31.
  return kDayZero.addDays(static_cast<qint64>(std::floor(t)));
}

TDateTime FromQDate(const QDate& d) {
  // The result is a whole day, with no time of day.
  return static_cast<TDateTime>(kDayZero.daysTo(d));
}

// Seconds for the chart's date axis, which reads them as UTC.
double ChartSeconds(TDateTime t) {
  // Each whole day adds 86400 seconds, so one day further along the axis is 86400 units to the
  // right.
  return (t - 25569.0) * 86400.0;
}

// The output box of one answer: a sunken white panel with bold, right-aligned text that shows "--"
// until results are written.
QLabel* ResultField(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("--"), parent);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setAutoFillBackground(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, Qt::white);
  label->setPalette(pal);
  label->setMinimumWidth(130);
  label->setMinimumHeight(24);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

// The panels are stacked with equal stretch; the settings are read only when the view is first
// shown.
TFutureForm::TFutureForm(const TAppEnv& env, TStores& stores, QWidget* parent)
    : TItemBaseForm(QStringLiteral("未来予想"), parent), env_(env), model_(env, stores) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);
  for (int p = 0; p < kFuturePanels; ++p) layout->addWidget(BuildPanel(p), 1);
}

// Builds panel p's controls into the per-panel arrays; each handler connected at the end captures
// p, so both panels share the same methods.
QWidget* TFutureForm::BuildPanel(int p) {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("PPanel%1").arg(p));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(238, 246, 255));
  panel->setPalette(pal);
  auto* row = new QHBoxLayout(panel);

  // Target, its base and the button.
  auto* targetBox = new QGridLayout;
  // Typed text never adds an item; TakeFutureEst maps the text back to an index with findText,
  // which gives -1 when nothing matches.
  CBTarget[p] = new QComboBox(panel);
  CBTarget[p]->setEditable(true);
  CBTarget[p]->setInsertPolicy(QComboBox::NoInsert);
  CBTarget[p]->setMinimumWidth(110);
  targetBox->addWidget(CBTarget[p], 0, 0);
  targetBox->addWidget(new QLabel(QStringLiteral("は"), panel), 0, 1);
  BBCalc[p] = new QPushButton(QStringLiteral("計算"), panel);
  targetBox->addWidget(BBCalc[p], 1, 0);
  targetBox->addWidget(new QLabel(QStringLiteral("基準値"), panel), 2, 0);
  EBase[p] = new QLineEdit(panel);
  EBase[p]->setToolTip(QStringLiteral("空欄: そのまま積算／数値: その値を超えた分だけ積算"));
  targetBox->addWidget(EBase[p], 3, 0);
  targetBox->setRowStretch(4, 1);
  row->addLayout(targetBox);

  auto refText = [panel] {
    auto* e = new QLineEdit(panel);
    e->setReadOnly(true);
    e->setMinimumWidth(168);
    return e;
  };
  auto pickButton = [panel] {
    auto* b = new QPushButton(QStringLiteral("…"), panel);
    b->setFixedWidth(26);
    return b;
  };

  auto* howMuch = new QGroupBox(QStringLiteral("どのぐらい？"), panel);
  auto* g1 = new QGridLayout(howMuch);
  // The reference-day texts are read-only; they change only through the "…" buttons and the day
  // dialog.
  EBegin[p] = refText();
  BBBegin[p] = pickButton();
  EEnd[p] = refText();
  BBEnd[p] = pickButton();
  PPass[p] = ResultField(howMuch);
  g1->addWidget(EBegin[p], 0, 0);
  g1->addWidget(BBBegin[p], 0, 1);
  g1->addWidget(new QLabel(QStringLiteral("から"), howMuch), 0, 2);
  g1->addWidget(EEnd[p], 1, 0);
  g1->addWidget(BBEnd[p], 1, 1);
  g1->addWidget(new QLabel(QStringLiteral("まで"), howMuch), 1, 2);
  g1->addWidget(PPass[p], 2, 0, 1, 3);
  g1->setRowStretch(3, 1);
  row->addWidget(howMuch);

  auto* howFar = new QGroupBox(QStringLiteral("どこまで増える？"), panel);
  auto* g2 = new QGridLayout(howFar);
  SELater[p] = new QSpinBox(howFar);
  SELater[p]->setRange(0, UINT16_MAX);  // the day numbers the settings can hold
  SELater[p]->setMinimumWidth(70);
  // DTLater shows the same day as SELater, as a date; SetDateFromDayNumber and DateChanged keep
  // the two in step and block the other control's signal, so a change does not echo back.
  DTLater[p] = new QDateEdit(howFar);
  DTLater[p]->setCalendarPopup(true);
  DTLater[p]->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  PLater[p] = ResultField(howFar);
  g2->addWidget(new QLabel(QStringLiteral("開始日から"), howFar), 0, 0);
  g2->addWidget(SELater[p], 0, 1);
  g2->addWidget(new QLabel(QStringLiteral("日目の"), howFar), 0, 2);
  g2->addWidget(DTLater[p], 1, 0, 1, 2);
  g2->addWidget(new QLabel(QStringLiteral("には"), howFar), 1, 2);
  g2->addWidget(PLater[p], 2, 0, 1, 3);
  g2->setRowStretch(3, 1);
  row->addWidget(howFar);

  auto* when = new QGroupBox(QStringLiteral("いつになる？"), panel);
  auto* g3 = new QGridLayout(when);
  EOverVal[p] = new QLineEdit(when);
  EOverVal[p]->setMinimumWidth(80);
  PReach[p] = ResultField(when);
  PReach[p]->setMinimumWidth(190);  // "365日目 2020年05月05日" in bold
  g3->addWidget(EOverVal[p], 0, 0);
  g3->addWidget(new QLabel(QStringLiteral("になるのは"), when), 0, 1);
  g3->addWidget(PReach[p], 1, 0, 1, 2);
  g3->setRowStretch(2, 1);
  row->addWidget(when);

  // Graph 0 draws the accumulation from the data as a solid line and graph 1 draws the projection
  // dashed in the same colour; DrawFutureChart relies on this order.
  Chart[p] = new QCustomPlot(panel);
  Chart[p]->setObjectName(QStringLiteral("Chart%1").arg(p));
  Chart[p]->setMinimumWidth(150);
  Chart[p]->setInteractions(QCP::iNone);
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat(QStringLiteral("MM/dd"));
  // UTC matches ChartSeconds, so a date's label does not shift by the local offset.
  ticker->setDateTimeSpec(Qt::UTC);
  ticker->setTickCount(3);
  Chart[p]->xAxis->setTicker(ticker);
  QFont tickFont = Chart[p]->xAxis->tickLabelFont();
  tickFont.setPointSizeF(tickFont.pointSizeF() * 0.85);
  Chart[p]->xAxis->setTickLabelFont(tickFont);
  Chart[p]->yAxis->setTickLabelFont(tickFont);
  const QPen line(QColor(255, 127, 64), 2);
  Chart[p]->addGraph()->setPen(line);
  QPen dashed = line;
  dashed.setStyle(Qt::DashLine);
  Chart[p]->addGraph()->setPen(dashed);
  row->addWidget(Chart[p], 1);

  const auto name = [p](QWidget* w, const char* base) {
    w->setObjectName(QString::fromLatin1(base) + QString::number(p));
  };
  name(CBTarget[p], "CBTarget");
  name(BBCalc[p], "BBCalc");
  name(EBase[p], "EBase");
  name(EBegin[p], "EBegin");
  name(BBBegin[p], "BBBegin");
  name(EEnd[p], "EEnd");
  name(BBEnd[p], "BBEnd");
  name(PPass[p], "PPass");
  name(SELater[p], "SELater");
  name(DTLater[p], "DTLater");
  name(PLater[p], "PLater");
  name(EOverVal[p], "EOverVal");
  name(PReach[p], "PReach");

  connect(BBCalc[p], &QPushButton::clicked, this, [this, p] { BBCalcClick(p); });
  connect(BBBegin[p], &QPushButton::clicked, this, [this, p] { BBBeginClick(p); });
  connect(BBEnd[p], &QPushButton::clicked, this, [this, p] { BBEndClick(p); });
  connect(SELater[p], &QSpinBox::valueChanged, this, [this, p] { SetDateFromDayNumber(p); });
  connect(DTLater[p], &QDateEdit::dateChanged, this, [this, p] { DateChanged(p); });
  return panel;
}

void TFutureForm::showEvent(QShowEvent* event) {
  TItemBaseForm::showEvent(event);
  EnsureLoaded();
}

// The flag is set before anything else, so the load, the filling and the drawing happen once;
// later shows do nothing.
void TFutureForm::EnsureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  model_.Load();
  FillTargetLists();
  ShowFutureEst();
  ShowFutureResults();
  for (int p = 0; p < kFuturePanels; ++p) DrawFutureChart(p);
}

void TFutureForm::RefreshView() {
  // Lists and reference days are brought up to the room's current data; results and charts stay as
  // they were until the next calculation.
  EnsureLoaded();
  FillTargetLists();
  model_.NormalizeRefDays();
  ShowFutureEst();
}

void TFutureForm::SetRoomSlot(int slot) {
  TItemBaseForm::SetRoomSlot(slot);
  // When the model does not take the slot, the panels are left as they are.
  if (!model_.SetSlot(slot)) return;
  FillTargetLists();
  model_.NormalizeRefDays();
  ShowFutureEst();
}

void TFutureForm::FormClose() {
  // Settings never shown were never changed: the file keeps what it holds. A history-only
  // instance leaves the file to the monitoring one.
  if (!loaded_ || env_.HistoryOnly) return;
  // No warning boxes on closing: an unreadable text leaves the value already in use, which is then
  // saved.
  TakeFutureEst(false);
  model_.Save();
}

void TFutureForm::FillTargetLists() {
  QStringList names;
  for (const std::string& n : model_.TargetNames()) names << Q(n);
  for (int p = 0; p < kFuturePanels; ++p) {
    const QSignalBlocker block(CBTarget[p]);
    CBTarget[p]->clear();
    CBTarget[p]->addItems(names);
  }
}

void TFutureForm::ShowFutureEst() {
  for (int p = 0; p < kFuturePanels; ++p) {
    const TFutureEst& e = model_.Est(p);
    // An index outside the list selects nothing instead of an item that does not exist.
    CBTarget[p]->setCurrentIndex(e.Target >= 0 && e.Target < CBTarget[p]->count() ? e.Target : -1);
    ShowRefDays(p);
    EBase[p]->setText(e.Base ? Q(FormatFloat(*e.Base)) : QString());
    {
      // Blocked so that valueChanged does not convert the day number yet; the conversion runs on
      // the next line, after ShowRefDays has set the picker's range.
      const QSignalBlocker blockSpin(SELater[p]);
      SELater[p]->setValue(e.LaterDays);
    }
    SetDateFromDayNumber(p);
    EOverVal[p]->setText(Q(model_.OverValText(p)));
  }
}

void TFutureForm::ShowRefDays(int p) {
  EBegin[p]->setText(Q(model_.BeginText(p)));
  EEnd[p]->setText(Q(model_.EndText(p)));
  // Blocked because clamping the date into a new range could emit dateChanged and rewrite the day
  // number.
  const QSignalBlocker block(DTLater[p]);
  DTLater[p]->setDateRange(ToQDate(model_.EarliestPickerDate(p)),
                           ToQDate(model_.LatestPickerDate(p)));
}

void TFutureForm::ShowFutureResults() {
  for (int p = 0; p < kFuturePanels; ++p) {
    PPass[p]->setText(Q(model_.PassText(p)));
    PLater[p]->setText(Q(model_.LaterText(p)));
    PReach[p]->setText(Q(model_.ReachText(p)));
  }
}

namespace {

// Whether two neighbouring tick labels of the axis overlap or nearly touch.
bool DateLabelsTouch(const QCPAxis* axis) {
  // Each label is centred on its tick; going left to right, two labels touch when a left edge
  // comes within 4 px of the previous right edge. Labels 40 px wide at x = 100 and x = 140 give a
  // left edge of 120 against a previous right edge of 120, so they touch.
  const QVector<double> ticks = axis->tickVector();
  const QVector<QString> labels = axis->tickVectorLabels();
  const QFontMetrics metrics(axis->tickLabelFont());
  double lastRight = -1e9;
  for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
    const double half = metrics.horizontalAdvance(labels.at(i)) / 2.0;
    const double x = axis->coordToPixel(ticks.at(i));
    if (x - half <= lastRight + 4) return true;
    lastRight = x + half;
  }
  return false;
}

}  // namespace

void TFutureForm::DrawFutureChart(int p) {
  // Any exception while drawing is logged and the chart keeps what it already showed.
  try {
    const TFutureChart c = model_.Chart(p);
    QCustomPlot* chart = Chart[p];
    auto toKeys = [](const std::vector<double>& days) {
      QVector<double> keys;
      keys.reserve(static_cast<qsizetype>(days.size()));
      for (double d : days) keys << ChartSeconds(d);
      return keys;
    };
    auto toValues = [](const std::vector<double>& v) {
      return QVector<double>(v.begin(), v.end());
    };
    chart->graph(0)->setData(toKeys(c.DataX), toValues(c.DataY), true);
    chart->graph(1)->setData(toKeys(c.ProjX), toValues(c.ProjY), true);
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(chart->xAxis->ticker());
    if (ticker) {
      ticker->setDateTimeFormat(QString::fromLatin1(c.TickFormat));
      ticker->setTickCount(3);
    }
    if (c.AxisBegin > 0) {
      // The axis spans at least 3 days: a begin equal to its end gives begin through begin + 3.
      chart->xAxis->setRange(ChartSeconds(c.AxisBegin),
                             ChartSeconds(std::max(c.AxisEnd, c.AxisBegin + 3)));
    }
    bool found = false;
    QCPRange range = chart->graph(0)->getValueRange(found);
    bool foundProj = false;
    const QCPRange proj = chart->graph(1)->getValueRange(foundProj);
    // The value axis covers both graphs, and either one alone when the other has no points.
    if (foundProj)
      range = found ? QCPRange(std::min(range.lower, proj.lower), std::max(range.upper, proj.upper))
                    : proj;
    if (found || foundProj) {
      // Padding is 5 % of the span and at least 1, and the axis never starts above 0: values from
      // 0 to 200 give an axis from 0 to 210.
      const double pad = std::max((range.upper - range.lower) * 0.05, 1.0);
      chart->yAxis->setRange(std::min(0.0, range.lower), range.upper + pad);
    }
    chart->replot();
    // The chart is narrow: fewer date labels until they stand apart.
    for (int count = 2; ticker && count >= 1 && DateLabelsTouch(chart->xAxis); --count) {
      ticker->setTickCount(count);
      chart->replot();
    }
  } catch (...) {
    WriteSystemLog(env_, "Future: グラフ出力エラー");
  }
}

void TFutureForm::ShowNumberWarning() {
  QMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("数字以外の文字が含まれます"),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("NumberWarning"));
  box.exec();
}

// Target and LaterDays are always taken; OverVal and Base are taken only when their text parses,
// and with `warn` a text that does not parse gets a warning and is shown again with the value in
// use.
void TFutureForm::TakeFutureEst(bool warn) {
  for (int p = 0; p < kFuturePanels; ++p) {
    TFutureEst& e = model_.Est(p);
    // A typed text that names no item leaves no target.
    e.Target = CBTarget[p]->findText(CBTarget[p]->currentText());
    // The spin box's range is 0 to UINT16_MAX, so the cast keeps the value.
    e.LaterDays = static_cast<uint16_t>(SELater[p]->value());
    double v;
    if (TryParseFloat(EOverVal[p]->text().trimmed().toStdString(), v)) {
      e.OverVal = v;
    } else if (warn) {
      ShowNumberWarning();
      EOverVal[p]->setText(Q(model_.OverValText(p)));  // the value still in use
    }
    const std::string base = EBase[p]->text().trimmed().toStdString();
    if (base.empty()) {
      // An empty base means plain accumulation with no base.
      e.Base.reset();
    } else if (TryParseFloat(base, v)) {
      e.Base = v;
    } else if (warn) {
      ShowNumberWarning();
      EBase[p]->setText(e.Base ? Q(FormatFloat(*e.Base)) : QString());
    }
  }
}

void TFutureForm::BBCalcClick(int p) {
  TakeFutureEst(true);
  model_.Compute(p);
  // Only panel p is computed, but both panels' settings were taken, so both panels are shown and
  // drawn again.
  for (int i = 0; i < kFuturePanels; ++i) ShowRefDays(i);
  ShowFutureResults();
  for (int i = 0; i < kFuturePanels; ++i) DrawFutureChart(i);
}

// The dialog opens on the current slot, day and kind; `day` and `kind` change only when it is
// accepted, and without a dialog nothing changes.
bool TFutureForm::PickDay(TDateTime& day, int32_t& kind) {
  if (daySel_ == nullptr) return false;
  daySel_->SetSlot(model_.Slot());
  daySel_->PresetDate(day);
  daySel_->PresetDayKind(kind);
  if (daySel_->exec() != QDialog::Accepted) return false;
  day = daySel_->SelectedDate();
  kind = daySel_->DayKind();
  return true;
}

void TFutureForm::BBBeginClick(int p) {
  TDateTime day = model_.Est(p).BDay;
  int32_t kind = model_.Est(p).BEvent;
  if (PickDay(day, kind)) {
    model_.TakeBegin(p, day, kind);
    ShowRefDays(p);
  }
  // Runs whether the dialog was accepted or cancelled, so the date shown follows the day number
  // from the begin day in use.
  SetDateFromDayNumber(p);
}

void TFutureForm::BBEndClick(int p) {
  TDateTime day = model_.Est(p).MDay;
  int32_t kind = model_.Est(p).MEvent;
  if (!PickDay(day, kind)) return;
  model_.TakeEnd(p, day, kind);
  ShowRefDays(p);
}

void TFutureForm::SetDateFromDayNumber(int p) {
  const auto day = model_.DateForDayNumber(p, SELater[p]->value());
  // With no date for this day number, the picker keeps its date.
  if (!day) return;
  const QSignalBlocker block(DTLater[p]);
  DTLater[p]->setDate(ToQDate(*day));
}

void TFutureForm::DateChanged(int p) {
  const QSignalBlocker block(SELater[p]);
  // The spin box is blocked so that its valueChanged does not set the date again from the
  // converted number.
  SELater[p]->setValue(model_.DayNumberForDate(p, FromQDate(DTLater[p]->date())));
}

}  // namespace velk
