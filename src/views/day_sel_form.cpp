// SPDX-License-Identifier: MIT
#include "views/day_sel_form.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace velk {
namespace {

// Only year, month and day survive, so the time of day of a memo's date is dropped for the
// calendar.
QDate ToQDate(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  return QDate(p.Year, p.Month, p.Day);
}

// Gives midnight of the calendar's day.
TDateTime FromQDate(const QDate& d) {
  return EncodeDate(d.year(), d.month(), d.day());
}

// Raised panel with white text on dark blue. autoFillBackground is what makes the Window colour
// paint behind the text.
QLabel* HeadingPanel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Raised);
  label->setAutoFillBackground(true);
  label->setMinimumHeight(24);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, QColor(0, 64, 128));
  p.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(p);
  return label;
}

// Each button joins the exclusive group, so checking one unchecks the others. ShowModel relies on
// this and only checks the button that is down.
QToolButton* ToggleButton(const QString& name, const QString& text, QButtonGroup* group,
                          QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setCheckable(true);
  b->setMinimumWidth(96);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  group->addButton(b);
  return b;
}

// The range 0 to kDaySelSpinMax matches the clamps in the model, so a value it computes always
// fits the spin edit.
QSpinBox* DaySpin(const QString& name, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(0, kDaySelSpinMax);
  s->setMinimumWidth(70);
  return s;
}

}  // namespace

TDaySelForm::TDaySelForm(const TAppEnv& env, TStores& stores, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      env_(env),
      stores_(stores) {
  // Today is taken here, and SetSlot and PresetDate take it again, because the dialog lives across
  // days between uses.
  model_.Today = env.Today();
  setObjectName(QStringLiteral("DaySelForm"));
  setWindowTitle(QStringLiteral("発生日を選択"));
  setWindowOpacity(240.0 / 255.0);

  // Left half: memos and events.
  auto* left = new QVBoxLayout;
  left->addWidget(HeadingPanel(QStringLiteral("　メモ・出来事から選択"), this));
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  SBStart = ToggleButton(QStringLiteral("SBStart"), QStringLiteral("開始日"), group, this);
  SBFinish = ToggleButton(QStringLiteral("SBFinish"), QStringLiteral("現在／最新日"), group, this);
  SBAnyday = ToggleButton(QStringLiteral("SBAnyday"), QStringLiteral("任意の日"), group, this);
  SBAnyday->setChecked(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SBStart);
  buttons->addWidget(SBFinish);
  buttons->addWidget(SBAnyday);
  left->addLayout(buttons);
  EKeyWord = new QLineEdit(this);
  EKeyWord->setObjectName(QStringLiteral("EKeyWord"));
  // Lets eventFilter run a search when the keyword edit gains focus, and turn Enter into a search.
  EKeyWord->installEventFilter(this);
  BBSerch = new QPushButton(QStringLiteral("検索"), this);
  BBSerch->setObjectName(QStringLiteral("BBSerch"));
  // Without this, the search button would become the default while focused, and Enter would no
  // longer reach OK.
  BBSerch->setAutoDefault(false);
  auto* search = new QHBoxLayout;
  search->addWidget(EKeyWord, 1);
  search->addWidget(BBSerch);
  left->addLayout(search);
  LBResult = new QListWidget(this);
  LBResult->setObjectName(QStringLiteral("LBResult"));
  QFont listFont = LBResult->font();
  listFont.setPixelSize(15);
  LBResult->setFont(listFont);
  LBResult->setFixedSize(320, 260);
  left->addWidget(LBResult);

  // Right half: dates.
  auto* right = new QVBoxLayout;
  right->addWidget(HeadingPanel(QStringLiteral("　日付から選択"), this));
  SEByStart = DaySpin(QStringLiteral("SEByStart"), this);
  SEByNow = DaySpin(QStringLiteral("SEByNow"), this);
  auto* byStart = new QHBoxLayout;
  byStart->addWidget(new QLabel(QStringLiteral("栽培開始から"), this));
  byStart->addStretch(1);
  byStart->addWidget(SEByStart);
  byStart->addWidget(new QLabel(QStringLiteral("日目"), this));
  right->addLayout(byStart);
  auto* byNow = new QHBoxLayout;
  byNow->addWidget(new QLabel(QStringLiteral("現在/最新日から"), this));
  byNow->addStretch(1);
  byNow->addWidget(SEByNow);
  byNow->addWidget(new QLabel(QStringLiteral("日前"), this));
  right->addLayout(byNow);
  CalView = new QCalendarWidget(this);
  CalView->setObjectName(QStringLiteral("CalView"));
  CalView->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  CalView->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  right->addWidget(CalView);
  right->addStretch(1);

  auto* halves = new QHBoxLayout;
  halves->addLayout(left);
  halves->addSpacing(8);
  halves->addLayout(right);

  BBOk = new QPushButton(QStringLiteral("OK"), this);
  BBOk->setObjectName(QStringLiteral("BBOk"));
  BBOk->setDefault(true);
  BBCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BBCancel->setObjectName(QStringLiteral("BBCancel"));
  BBCancel->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(BBOk);
  bottom->addWidget(BBCancel);

  auto* all = new QVBoxLayout(this);
  all->addLayout(halves);
  all->addLayout(bottom);
  // The dialog takes its layout's size and cannot be resized.
  all->setSizeConstraint(QLayout::SetFixedSize);

  connect(SBStart, &QToolButton::clicked, this, &TDaySelForm::SBStartClick);
  connect(SBFinish, &QToolButton::clicked, this, &TDaySelForm::SBFinishClick);
  connect(SBAnyday, &QToolButton::clicked, this, &TDaySelForm::SBAnydayClick);
  connect(BBSerch, &QPushButton::clicked, this, &TDaySelForm::BBSerchClick);
  connect(CalView, &QCalendarWidget::selectionChanged, this, &TDaySelForm::CalViewChange);
  // Keyboard movement emits currentRowChanged. itemClicked also covers a click on the row that is
  // already current, which emits no row change.
  connect(LBResult, &QListWidget::currentRowChanged, this, &TDaySelForm::LBResultClick);
  connect(LBResult, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { LBResultClick(LBResult->row(item)); });
  // ShowModel blocks these signals, so only the grower's own changes reach the handlers and no
  // update loops back.
  connect(SEByStart, &QSpinBox::valueChanged, this, &TDaySelForm::SEByStartChange);
  connect(SEByNow, &QSpinBox::valueChanged, this, &TDaySelForm::SEByNowChange);
  connect(BBOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Shows the default model: slot 0, "任意の日" down.
  ShowModel();
}

// Only the model changes here. The controls follow at the next preset or pick, and the result list
// at the next showing.
void TDaySelForm::SetSlot(int slot) {
  model_.Slot = slot;
  model_.Today = env_.Today();
}

void TDaySelForm::PresetDate(TDateTime date) {
  model_.Today = env_.Today();
  velk::PresetDate(model_, stores_, date);
  ShowModel();
}

void TDaySelForm::PresetDayKind(int code) {
  velk::PresetDayKind(model_, code);
  ShowModel();
}

// Every showing re-runs the search with the kept keyword, so the list includes events added since
// the last use.
void TDaySelForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnMainWindow();
  BBSerchClick();
}

bool TDaySelForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EKeyWord) {
    if (event->type() == QEvent::FocusIn) BBSerchClick();
    // Enter in the keyword edit searches instead of closing the dialog with "OK".
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        BBSerchClick();
        // Consuming the key keeps it from the dialog, which would otherwise press the default "OK"
        // and close.
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDaySelForm::SBStartClick() {
  PickStart(model_, stores_);
  ShowModel();
}

void TDaySelForm::SBFinishClick() {
  PickFinish(model_, stores_);
  ShowModel();
}

void TDaySelForm::SBAnydayClick() {
  PickAnyDay(model_, stores_);
  ShowModel();
}

void TDaySelForm::BBSerchClick() {
  Search(model_, stores_, EKeyWord->text().toStdString());
  ShowResults();
}

void TDaySelForm::CalViewChange() {
  ChangeCalendar(model_, stores_, FromQDate(CalView->selectedDate()));
  ShowModel();
}

// A row of -1, or one past the results, is rejected by PickResult and leaves everything as it was.
void TDaySelForm::LBResultClick(int row) {
  if (PickResult(model_, stores_, row)) ShowModel();
}

void TDaySelForm::SEByStartChange(int days) {
  ChangeByStart(model_, stores_, days);
  ShowModel();
}

void TDaySelForm::SEByNowChange(int days) {
  ChangeByNow(model_, stores_, days);
  ShowModel();
}

// Without the blockers, setSelectedDate would run CalViewChange. That would reset the selection to
// midnight of the calendar day with day kind 0, so a memo picked at 14:30 would lose its time and
// its kind.
void TDaySelForm::ShowModel() {
  const QSignalBlocker calendar(CalView);
  const QSignalBlocker byStart(SEByStart);
  const QSignalBlocker byNow(SEByNow);
  // The calendar offers no day before the slot's first data, or before today for a slot without
  // data.
  CalView->setMinimumDate(ToQDate(EarliestDay(model_, stores_)));
  CalView->setSelectedDate(ToQDate(model_.CalendarDate));
  // Without a cultivation begin date there is nothing to count from, and a day before it has no
  // day of cultivation: "--".
  SEByStart->setEnabled(HasBeginDate(model_, stores_));
  // The special text replaces the minimum value 0, which is what ByStart holds before the begin
  // day or without a begin date.
  SEByStart->setSpecialValueText(QStringLiteral("--"));
  SEByStart->setValue(model_.ByStart);
  SEByNow->setValue(model_.ByNow);
  switch (model_.Down) {
    case TDaySelButton::kStart:
      SBStart->setChecked(true);
      break;
    case TDaySelButton::kFinish:
      SBFinish->setChecked(true);
      break;
    case TDaySelButton::kAnyDay:
      SBAnyday->setChecked(true);
      break;
  }
}

// Blocking keeps clear() and addItem from emitting currentRowChanged, which would otherwise select
// a result as if the grower had picked it.
void TDaySelForm::ShowResults() {
  const QSignalBlocker block(LBResult);
  LBResult->clear();
  for (const std::string& line : ResultLines(model_)) {
    LBResult->addItem(QString::fromStdString(line));
  }
}

void TDaySelForm::CentreOnMainWindow() {
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  // Without a visible main window, the dialog stays where Qt placed it.
  if (!main || !main->isVisible()) return;
  QRect r = frameGeometry();
  // Moves the frame, title bar included, so its centre meets the centre of the main window's
  // frame.
  r.moveCenter(main->frameGeometry().center());
  move(r.topLeft());
}

}  // namespace velk
