// SPDX-License-Identifier: MIT
#include "views/now_status_form.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

#include "acquisition/live_value_table.h"
#include "views/add_event.h"

namespace velk {
namespace {

// These fills show cells above the upper limit and below the lower limit.
const QColor kAboveColour(255, 237, 193);
const QColor kBelowColour(200, 255, 255);

// The two caption rows are 20 px and the ten item rows 25 px, 290 px in all. The columns add up to
// 920 px.
constexpr int kRowHeights[kNowGridRows] = {20, 20, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25};
constexpr int kColWidths[kNowGridCols] = {100, 90, 90, 90, 90, 90, 90, 90, 90, 100};

// Fixed cells are the two caption rows and the name column. They are painted as headers and cannot
// be selected.
bool IsFixedCell(const QModelIndex& index) {
  return index.row() < kNowGridFixedRows || index.column() < kNowGridFixedCols;
}

// GMainDrawCell: the limit colours, then the text 2 px in from the top-left corner.
class TNowCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Precedence runs: fixed cell, then selection, then limit mark. A selected value cell hides its
  // mark colour. Marked cells keep the normal text colour.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    const QPalette& pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const int mark = index.data(TNowGridModel::kMarkRole).toInt();
    QColor text = pal.color(QPalette::Text);
    if (IsFixedCell(index)) {
      painter->fillRect(r, pal.color(QPalette::Button));
      text = pal.color(QPalette::ButtonText);
    } else if (selected) {
      painter->fillRect(r, pal.color(QPalette::Highlight));
      text = pal.color(QPalette::HighlightedText);
    } else if (mark == kMarkAbove) {
      painter->fillRect(r, kAboveColour);
    } else if (mark == kMarkBelow) {
      painter->fillRect(r, kBelowColour);
    }
    painter->setPen(text);
    painter->setFont(option.font);
    painter->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
  }
};

// The faces are tried in order. The 15 px size fits inside the 25 px item rows with the 2 px top
// inset.
QFont GridFont(const QFont& base) {
  QFont f = base;
  // Japanese item names need a Japanese face where the first choice is missing.
  f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("IPAexGothic"),
                 QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
                 QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic")});
  f.setPixelSize(15);
  return f;
}

}  // namespace

// The model keeps no copy and reads the form's grid by reference. Changed must follow every
// rewrite of the grid, or the view shows stale cells.
TNowGridModel::TNowGridModel(const TNowGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

int TNowGridModel::rowCount(const QModelIndex& parent) const {
  // This is a flat table: only the invisible root has rows.
  return parent.isValid() ? 0 : kNowGridRows;
}

int TNowGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kNowGridCols;
}

QVariant TNowGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int c = index.column();
  const int r = index.row();
  // Texts and marks are indexed by column first, then row.
  if (role == Qt::DisplayRole) return QString::fromStdString(grid_.Text[c][r]);
  if (role == kMarkRole) return grid_.Mark[c][r];
  return {};
}

Qt::ItemFlags TNowGridModel::flags(const QModelIndex& index) const {
  // Fixed cells are enabled but not selectable, so a contiguous selection covers only value cells.
  if (IsFixedCell(index)) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TNowGridModel::Changed() {
  // One signal covers the whole 12×10 range instead of one per cell.
  emit dataChanged(index(0, 0), index(kNowGridRows - 1, kNowGridCols - 1));
}

// slot_ starts at 0, so the frame shows slot 0's names and units until the first SetRoomSlot.
TNowStatusForm::TNowStatusForm(const TAppEnv& env, TStores& stores, QWidget* parent)
    : TItemBaseForm(QStringLiteral("現在状況"), parent), env_(env), stores_(stores) {
  FillNowGridFrame(stores_, slot_, grid_);
  // The value columns 1 to 8 stay empty until the first status is computed.
  for (int c = 1; c <= 8; ++c) {
    for (int r = kNowGridFixedRows; r < kNowGridRows; ++r) grid_.Text[c][r].clear();
  }

  // The grid.
  gridModel_ = new TNowGridModel(grid_, this);
  GMain = new QTableView(this);
  GMain->setObjectName(QStringLiteral("GMain"));
  GMain->setModel(gridModel_);
  GMain->setItemDelegate(new TNowCellDelegate(GMain));
  GMain->setFont(GridFont(GMain->font()));
  GMain->horizontalHeader()->hide();
  GMain->verticalHeader()->hide();
  GMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  GMain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A minimum section size of 1 lets the 20 px caption rows be set even where the style's default
  // minimum is larger.
  GMain->verticalHeader()->setMinimumSectionSize(1);
  for (int r = 0; r < kNowGridRows; ++r) GMain->setRowHeight(r, kRowHeights[r]);
  int width = 0;
  for (int c = 0; c < kNowGridCols; ++c) {
    GMain->setColumnWidth(c, kColWidths[c]);
    width += kColWidths[c];
  }
  int height = 0;
  for (int h : kRowHeights) height += h;
  GMain->setSelectionMode(QAbstractItemView::ContiguousSelection);
  GMain->setSelectionBehavior(QAbstractItemView::SelectItems);
  GMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GMain->setWordWrap(false);
  GMain->setCornerButtonEnabled(false);
  const int frame = 2 * GMain->frameWidth();
  // The minimum size is the column and row sums plus both frame edges and 2 px, so all 10×12 cells
  // fit without scroll bars.
  GMain->setMinimumSize(width + frame + 2, height + frame + 2);
  auto* top = new QWidget(this);
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(4, 4, 4, 4);
  // The grid keeps its size in the top-left corner, and the stretch takes the rest of the top
  // pane.
  topLayout->addWidget(GMain, 0, Qt::AlignLeft | Qt::AlignTop);
  topLayout->addStretch(1);

  // Notices and memos.
  auto* notices = new QGroupBox(QStringLiteral("お知らせ"), this);
  LBInfo = new QListWidget(notices);
  LBInfo->setObjectName(QStringLiteral("LBInfo"));
  auto* noticeLayout = new QVBoxLayout(notices);
  noticeLayout->addWidget(LBInfo);

  auto* memos = new QGroupBox(QStringLiteral("メモ・出来事"), this);
  EEventLog = new QLineEdit(memos);
  EEventLog->setObjectName(QStringLiteral("EEventLog"));
  // Memo text is limited to 50 characters.
  EEventLog->setMaxLength(50);
  QFont editFont = EEventLog->font();
  editFont.setPixelSize(16);
  EEventLog->setFont(editFont);
  BBWriteMemo = new QPushButton(QStringLiteral("メモ"), memos);
  BBWriteMemo->setObjectName(QStringLiteral("BBWriteMemo"));
  LBMemo = new QListWidget(memos);
  LBMemo->setObjectName(QStringLiteral("LBMemo"));
  auto* editLine = new QHBoxLayout;
  editLine->addWidget(EEventLog, 1);
  editLine->addWidget(BBWriteMemo);
  auto* memoLayout = new QVBoxLayout(memos);
  memoLayout->addLayout(editLine);
  memoLayout->addWidget(LBMemo);

  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 0, 4, 4);
  bottomLayout->addWidget(notices, 1);
  bottomLayout->addWidget(memos, 1);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QStringLiteral("Splitter"));
  splitter->addWidget(top);
  splitter->addWidget(bottom);
  // Extra height goes to the notices and memos pane. Neither pane can be collapsed to nothing.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  connect(BBWriteMemo, &QPushButton::clicked, this, &TNowStatusForm::BBWriteMemoClick);
  // Enter in the edit box writes the memo just as the button does.
  connect(EEventLog, &QLineEdit::returnPressed, this, &TNowStatusForm::BBWriteMemoClick);
}

// Only the names, units and captions are rewritten here. This also clears the marks, so they are
// missing until the next SetRoomSlot.
void TNowStatusForm::RefreshView() {
  FillNowGridFrame(stores_, slot_, grid_);
  gridModel_->Changed();
}

// The order matters: CalcNowStatus must fill stat_ before FillNowGrid reads it, and the model is
// told afterwards. The form keeps its own slot_, because the base class's slot is private.
void TNowStatusForm::SetRoomSlot(int slot) {
  TItemBaseForm::SetRoomSlot(slot);
  slot_ = slot;
  // The tooltip is reapplied each second but changes only when the slot or the mode changes.
  ShowMemoStorage();
  CalcNowStatus(stores_, slot_, stat_);
  FillNowGrid(stores_, slot_, stat_, grid_);
  gridModel_->Changed();
  CheckMemoList();
  RebuildNotices();
}

void TNowStatusForm::ShowMemoStorage() {
  // The file slot's memos (imported or written here) and those of a history-only instance are
  // never written to a file: the memo area says so.
  const QString tip =
      slot_ == 0 || env_.HistoryOnly
          ? QStringLiteral("このメモ・出来事は今回の起動中だけ保持され、ファイルには保存されません")
          : QString();
  // Returning early here avoids resetting three tooltips every second.
  if (EEventLog->toolTip() == tip) return;
  for (QWidget* w : std::initializer_list<QWidget*>{EEventLog, BBWriteMemo, LBMemo}) {
    w->setToolTip(tip);
  }
}

void TNowStatusForm::BBWriteMemoClick() {
  const QString text = EEventLog->text();
  // An empty edit box writes nothing, but the memo list is still checked.
  if (!text.isEmpty()) {
    TEventBase event;
    // The event takes the environment's current time.
    event.Date = env_.Now();
    event.Text = text.toStdString();
    AddEvent(stores_, env_, slot_, event);
    EEventLog->clear();
  }
  // The list is rebuilt only when the slot or its change counter differs from the one shown.
  CheckMemoList();
}

void TNowStatusForm::CheckMemoList() {
  // Without a change, the list is left alone, which spares a rebuild every second.
  if (!UpdateMemoList(stores_, slot_, memoKey_, lines_)) return;
  LBMemo->clear();
  for (const std::string& line : lines_) LBMemo->addItem(QString::fromStdString(line));
  // The list scrolls to the top, where the most recently added event appears.
  LBMemo->scrollToTop();
}

void TNowStatusForm::SetLeadNotice(const std::string& text) {
  // The lead notice is kept for later rebuilds and shown right away.
  leadNotice_ = text;
  RebuildNotices();
}

void TNowStatusForm::RebuildNotices() {
  std::vector<std::string> lines;
  if (!leadNotice_.empty()) lines.push_back(leadNotice_);
  // Without a status source, only the lead notice is shown.
  if (status_) {
    for (std::string& line : NoticeLines(stores_, status_->RoomLost)) lines.push_back(line);
  }
  // The list is rebuilt only when its lines change, which spares a repaint every second.
  if (lines == notices_) return;
  notices_ = std::move(lines);
  LBInfo->clear();
  for (const std::string& line : notices_) LBInfo->addItem(QString::fromStdString(line));
}

}  // namespace velk
