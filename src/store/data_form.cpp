// SPDX-License-Identifier: MIT
#include "store/data_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>

namespace velk {

int TDataCheckTableModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invalid root index has rows.
  return parent.isValid() ? 0 : model_.RowCount();
}

int TDataCheckTableModel::columnCount(const QModelIndex& parent) const {
  // One column fewer than the data check model, because model column 0 is the vertical header. For
  // example, 11 model columns give 10 grid columns.
  return parent.isValid() ? 0 : model_.ColumnCount() - 1;
}

QVariant TDataCheckTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // Grid column c reads model column c + 1.
  return QString::fromStdString(model_.Cell(index.row(), index.column() + 1));
}

QVariant TDataCheckTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (role != Qt::DisplayRole) return {};
  // Horizontal sections shift by one like the cells. Vertical sections show the row's column 0
  // cell, the time.
  if (orientation == Qt::Horizontal) return QString::fromStdString(model_.Header(section + 1));
  return QString::fromStdString(model_.Cell(section, 0));
}

TDataForm::TDataForm(TStores& stores, QWidget* parent)
    : QWidget(parent, Qt::Window), stores_(stores) {
  setObjectName(QStringLiteral("DataForm"));
  setWindowTitle(QStringLiteral("Data Check"));
  resize(838, 618);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PConsole = new QFrame(this);
  PConsole->setObjectName(QStringLiteral("PConsole"));
  PConsole->setFixedHeight(38);
  PConsole->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* console = new QHBoxLayout(PConsole);
  console->setContentsMargins(6, 4, 6, 4);
  CBRoom = new QComboBox(PConsole);
  CBRoom->setObjectName(QStringLiteral("CBRoom"));
  // Index 0 is the file data and 1 to 5 are the rooms. DataCheckSlot turns the index into the
  // store slot.
  CBRoom->addItems({QStringLiteral("File data"), QStringLiteral("Room #1"),
                    QStringLiteral("Room #2"), QStringLiteral("Room #3"), QStringLiteral("Room #4"),
                    QStringLiteral("Room #5")});
  CBRoom->setCurrentIndex(0);
  SBTimeD = new QPushButton(QStringLiteral("Time base"), PConsole);
  SBTimeD->setObjectName(QStringLiteral("SBTimeD"));
  SpeedButton1 = new QPushButton(QStringLiteral("Day base"), PConsole);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  // The exclusive group keeps exactly one base pressed. PressedBase reads only SpeedButton1, so
  // anything other than "Day base" means Time.
  auto* group = new QButtonGroup(this);
  for (QPushButton* b : {SBTimeD, SpeedButton1}) {
    b->setCheckable(true);
    group->addButton(b);
  }
  group->setExclusive(true);
  SBTimeD->setChecked(true);
  BBShow = new QPushButton(QStringLiteral("ShowData"), PConsole);
  BBShow->setObjectName(QStringLiteral("BBShow"));
  connect(BBShow, &QPushButton::clicked, this, &TDataForm::BBShowClick);
  console->addWidget(CBRoom);
  console->addWidget(SBTimeD);
  console->addWidget(SpeedButton1);
  console->addWidget(BBShow);
  console->addStretch(1);
  layout->addWidget(PConsole);

  SGData = new QTableView(this);
  SGData->setObjectName(QStringLiteral("SGData"));
  table_ = new TDataCheckTableModel(model_, this);
  SGData->setModel(table_);
  SGData->setShowGrid(false);
  SGData->setWordWrap(false);
  // With the grid off, each cell draws its own bottom line instead.
  SGData->setStyleSheet(QStringLiteral("QTableView::item { border-bottom: 1px solid #d4d4d4; }"));
  QHeaderView* rows = SGData->verticalHeader();
  // Rows keep a fixed height of 18 pixels, and the user cannot resize them.
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(18);
  // 100 pixels, or what a full date and time needs in the font in use.
  rows->setFixedWidth(std::max(
      100, rows->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00")) + 12));
  rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QHeaderView* columns = SGData->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setDefaultSectionSize(CellWidth());
  columns->setMinimumSectionSize(8);
  // The corner above column 0 carries its header "Time".
  corner_ = SGData->findChild<QAbstractButton*>();
  if (corner_) corner_->installEventFilter(this);
  layout->addWidget(SGData, 1);
}

TDataCheckBase TDataForm::PressedBase() const {
  return SpeedButton1->isChecked() ? TDataCheckBase::Day : TDataCheckBase::Time;
}

int TDataForm::CellWidth() const {
  // 64 pixels, or what the widest number of 15 significant digits needs in the font in use.
  const QFontMetrics metrics(SGData->font());
  // The sample string stands for the widest number, and 12 pixels are added as margin.
  return std::max(64, metrics.horizontalAdvance(QStringLiteral("-0.0000888888888888888")) + 12);
}

// Every column is set to the computed width, so widths the user dragged are reset after each
// layout or snapshot.
void TDataForm::LayOutColumns() {
  QHeaderView* columns = SGData->horizontalHeader();
  const int width = CellWidth();
  columns->setDefaultSectionSize(width);
  for (int c = 0; c < table_->columnCount(); ++c) columns->resizeSection(c, width);
}

void TDataForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TDataForm::FormShow() {
  // Each time the window is shown, the model is laid out for the pressed base inside a reset, so
  // the view rereads row and column counts.
  table_->Reset([this] { model_.LayOut(PressedBase()); });
  LayOutColumns();
}

void TDataForm::BBShowClick() {
  const int slot = DataCheckSlot(CBRoom->currentIndex());
  // Snapshots the chosen slot's data for the pressed base. Afterwards the grid returns to its
  // top-left corner, since the old scroll position may not fit the new data.
  table_->Reset([this, slot] { model_.Show(stores_.Dat(slot), PressedBase()); });
  LayOutColumns();
  SGData->scrollToTop();
  SGData->horizontalScrollBar()->setValue(0);
}

bool TDataForm::eventFilter(QObject* watched, QEvent* event) {
  // Paints the corner as a single header section carrying model header 0, "Time". Returning true
  // suppresses the button's own paint.
  if (watched == corner_ && event->type() == QEvent::Paint) {
    QStylePainter painter(corner_);
    QStyleOptionHeader option;
    option.initFrom(corner_);
    option.rect = corner_->rect();
    option.text = QString::fromStdString(model_.Header(0));
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::OnlyOneSection;
    painter.drawControl(QStyle::CE_Header, option);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace velk
