// SPDX-License-Identifier: MIT
#include "app/ui_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/about_form.h"
#include "app/artwork.h"
#include "base/date_format.h"
#include "store/pending_writes.h"
#include "store/recorder_stop.h"
#include "store/system_log.h"
#include "views/item_base_form.h"
#include "views/sun_times.h"

namespace velk {
namespace {

// Entries of kTabs are in tab order, so a TCMonItem index also indexes kTabs and views_.
struct TTabInfo {
  const char* Caption;
  const char* Title;
};
const TTabInfo kTabs[5] = {
    {"現在", "現在状況"}, {"過去", "過去記録"}, {"条件", "条件絞込"},
    {"未来", "未来予想"}, {"設定", "設定"},
};

// Widths in pixels of the seven status panels, in the order StatusBarTexts fills them.
const int kStatusWidths[7] = {100, 80, 80, 80, 80, 80, 120};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Builds a sunken, centred header label with a filled background in `colour` and a 19-pixel font.
// The tooltip is set only when `hint` is given.
QLabel* HeaderPanel(QWidget* parent, const char* name, QRect geometry, QColor colour,
                    const char* hint) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setGeometry(geometry);
  panel->setAlignment(Qt::AlignCenter);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, colour);
  panel->setPalette(p);
  QFont f = panel->font();
  f.setPixelSize(19);
  panel->setFont(f);
  if (hint) panel->setToolTip(QString::fromUtf8(hint));
  return panel;
}

}  // namespace

// Widgets are built before FormCreate, which clears the stores. MainTimer is only given its
// interval and slot here, and it starts through StartTimer.
TUIMain::TUIMain(const TAppEnv& env, TStores& stores) : env_(env), stores_(stores) {
  setObjectName(QStringLiteral("UIMain"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PTop = new QFrame(central);
  PTop->setObjectName(QStringLiteral("PTop"));
  PTop->setFixedHeight(149);
  PTop->setAutoFillBackground(true);
  layout->addWidget(PTop);
  Views = new QStackedWidget(central);
  Views->setObjectName(QStringLiteral("Views"));
  layout->addWidget(Views, 1);
  setCentralWidget(central);
  BuildHeader();
  BuildStatusBar();
  BuildFileControls();
  resize(1008, 709);
  MainTimer.setInterval(1000);
  connect(&MainTimer, &QTimer::timeout, this, &TUIMain::MainTimerTimer);
  FormCreate();
}

void TUIMain::BuildHeader() {
  Logo = new QLabel(PTop);
  Logo->setObjectName(QStringLiteral("Logo"));
  Logo->setGeometry(16, 10, 180, 100);
  Logo->setPixmap(DrawLogo(180, 100));
  Logo->setCursor(Qt::PointingHandCursor);
  // Logo clicks reach eventFilter, which opens the about text or the data form.
  Logo->installEventFilter(this);

  QFont big = font();
  big.setPixelSize(19);
  CBRoom = new QComboBox(PTop);
  CBRoom->setObjectName(QStringLiteral("CBRoom"));
  CBRoom->setFont(big);
  CBRoom->setGeometry(211, 8, 574, 33);

  BBFile = new QPushButton(QStringLiteral("ファイルデータ参照..."), PTop);
  BBFile->setObjectName(QStringLiteral("BBFile"));
  BBFile->setGeometry(795, 8, 196, 37);

  TCMonItem = new QTabBar(PTop);
  TCMonItem->setObjectName(QStringLiteral("TCMonItem"));
  TCMonItem->setFont(big);
  TCMonItem->setGeometry(211, 57, 526, 35);
  TCMonItem->setDrawBase(false);
  TCMonItem->setExpanding(false);
  TCMonItem->setStyleSheet(QStringLiteral(
      "QTabBar::tab { min-width: 96px; height: 31px; margin-right: 4px; border: 1px solid #8a8a8a;"
      " border-radius: 3px; background: #efefef; }"
      "QTabBar::tab:selected { background: #c8e6ff; border-color: #3a78b8; }"));
  for (const TTabInfo& tab : kTabs) TCMonItem->addTab(QString::fromUtf8(tab.Caption));
  connect(TCMonItem, &QTabBar::currentChanged, this, [this] { ShowTabView(); });

  BBPrint = new QPushButton(QStringLiteral(" 印刷"), PTop);
  BBPrint->setObjectName(QStringLiteral("BBPrint"));
  BBPrint->setGeometry(795, 51, 95, 44);
  BBExit = new QPushButton(QStringLiteral("終了"), PTop);
  BBExit->setObjectName(QStringLiteral("BBExit"));
  BBExit->setGeometry(896, 51, 95, 45);
  // The exit button goes through closeEvent, so it asks FormCloseQuery's question unless
  // CloseWithoutQuestion has already run.
  connect(BBExit, &QPushButton::clicked, this, &QWidget::close);

  PItemName = HeaderPanel(PTop, "PItemName", QRect(16, 116, 180, 33), Qt::white, nullptr);
  PItemName->setFrameStyle(QFrame::NoFrame);
  PNowTime = HeaderPanel(PTop, "PNowTime", QRect(264, 108, 257, 33), QColor(200, 255, 255),
                         "現在時刻/最新データ時刻");
  PGrowTime =
      HeaderPanel(PTop, "PGrowTime", QRect(579, 107, 180, 33), QColor(238, 255, 200), "栽培日数");
  PSunrise =
      HeaderPanel(PTop, "PSunrise", QRect(815, 107, 60, 33), QColor(255, 237, 193), "日の出時刻");
  PSunset =
      HeaderPanel(PTop, "PSunset", QRect(931, 108, 60, 33), QColor(255, 237, 193), "日の入時刻");
  const struct {
    THeaderIcon icon;
    QLabel* panel;
  } icons[] = {{THeaderIcon::Clock, PNowTime},
               {THeaderIcon::Sprout, PGrowTime},
               {THeaderIcon::Sunrise, PSunrise},
               {THeaderIcon::Sunset, PSunset}};
  // Each icon sits 32 pixels left of its panel and 2 below its top. For example, PNowTime at x 264
  // puts the clock icon at x 232.
  for (const auto& i : icons) {
    auto* icon = new QLabel(PTop);
    icon->setPixmap(DrawHeaderIcon(i.icon, 28));
    icon->setGeometry(i.panel->x() - 32, i.panel->y() + 2, 28, 28);
  }
}

void TUIMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StsBar"));
  bar->setSizeGripEnabled(false);
  for (int i = 0; i < 7; ++i) {
    auto* panel = new QLabel(bar);
    panel->setObjectName(QStringLiteral("StsBar%1").arg(i));
    panel->setFixedWidth(kStatusWidths[i]);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Each panel is filtered so that a shift-click or double-click on it opens the monitor window.
    panel->installEventFilter(this);
    bar->addWidget(panel);
    StsBar[static_cast<size_t>(i)] = panel;
  }
  StsMode = new QLabel(bar);
  StsMode->setObjectName(QStringLiteral("StsMode"));
  StsMode->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StsMode->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  StsMode->setVisible(false);
  bar->addWidget(StsMode, 1);
  bar->installEventFilter(this);
}

// Only the seven standard panels are hidden. Notice panels added by AddStatusNotice stay as they
// are.
void TUIMain::ShowModeNotice(const QString& text) {
  for (QLabel* panel : StsBar) panel->setVisible(false);
  StsMode->setText(text);
  StsMode->setVisible(true);
}

// For example, widening PTop to 1208 gives a shift of 200, which moves BBFile to x 995 and BBExit
// to x 1096.
void TUIMain::LayOutAnchoredButtons() {
  // The three buttons keep their distance to the right edge, as laid out for a width of 1008.
  const int shift = PTop->width() - 1008;
  BBFile->move(795 + shift, 8);
  BBPrint->move(795 + shift, 51);
  BBExit->move(896 + shift, 51);
}

// Only mouse presses and double-clicks are intercepted. Everything else goes to QMainWindow's
// filter.
bool TUIMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool shift = mouse->modifiers() & Qt::ShiftModifier;
    // A press on the logo is always consumed, whether or not a form is set to show.
    if (watched == Logo && event->type() == QEvent::MouseButtonPress) {
      OnLogoClick(shift);
      return true;
    }
    const bool onStatusBar =
        watched == statusBar() || std::find(StsBar.begin(), StsBar.end(), watched) != StsBar.end();
    // With no monitor window set, the click falls through to the default handling.
    if (onStatusBar && (shift || event->type() == QEvent::MouseButtonDblClick) && monitor_) {
      monitor_->show();
      monitor_->raise();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TUIMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayOutAnchoredButtons();
}

// Each room starts with a start date 121 days before today and the default sunrise and sunset
// times. All records are cleared, and no file is named.
void TUIMain::FormCreate() {
  const TDateTime today = env_.Today();
  for (TRoomInfo& info : stores_.RoomInfo) {
    info.StartDate = today - 121;
    info.Sunrise = kDefaultSunrise;
    info.Sunset = kDefaultSunset;
  }
  ClearAllStores();
  fileName_.clear();
}

void TUIMain::ClearAllStores() {
  for (int slot = 0; slot < kRoomSlots; ++slot) ClearRoomRecords(stores_.Dat(slot));
  for (TRoomEventDat& events : stores_.RoomEvent) ClearRoomEvents(events);
}

void TUIMain::SetAlarmBand(QWidget* band) {
  // This relies on the central layout being the QVBoxLayout made in the constructor. Index 0 puts
  // the band above PTop.
  auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
  layout->insertWidget(0, band);
}

void TUIMain::SetViews(const std::array<TItemBaseForm*, 5>& views) {
  views_ = views;
  for (TItemBaseForm* v : views_) Views->addWidget(v);
}

// The buttons are re-anchored on every show, but FormShow runs only on the first.
void TUIMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  LayOutAnchoredButtons();
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TUIMain::FormShow() {
  setWindowTitle(Q(MainWindowTitle(env_.HistoryOnly)));
  if (env_.HistoryOnly) {
    CBRoom->setEnabled(false);
    QPalette p = PTop->palette();
    p.setColor(QPalette::Window, QColor(213, 255, 43));
    PTop->setPalette(p);
  }
  WriteSystemLog(env_, "System Start");
  ShowTabView();
  BuildRoomList();
  // A history-only instance disables the room selector and pins it to entry 0, the file slot.
  if (env_.HistoryOnly) CBRoom->setCurrentIndex(0);
  UpdateHeader();
}

// Returns null when no tab is current or when SetViews has not yet filled the tab's slot.
TItemBaseForm* TUIMain::ActiveView() const {
  const int tab = TCMonItem->currentIndex();
  return tab >= 0 && tab < 5 ? views_[static_cast<size_t>(tab)] : nullptr;
}

void TUIMain::ShowTabView() {
  const int tab = TCMonItem->currentIndex();
  if (tab < 0 || tab >= 5) return;
  PItemName->setText(QString::fromUtf8(kTabs[tab].Title));
  if (TItemBaseForm* view = ActiveView()) {
    Views->setCurrentWidget(view);
    view->RefreshView();
    // The view learns the selected room at once, not at the next tick of the main timer.
    const int slot = CBRoom->currentIndex();
    if (slot >= 0 && slot < kRoomSlots) view->SetRoomSlot(slot);
  }
}

// Slot 0 is the imported file. It shows its last record time and the growth days up to that
// record. Rooms 1 and up show the current time and growth up to today.
void TUIMain::UpdateHeader() {
  const int i = CBRoom->currentIndex();
  if (i < 0 || i >= kRoomSlots) return;
  const TRoomInfo& info = stores_.RoomInfo[i];
  if (i >= 1) {
    const TDateTime now = env_.Now();
    PNowTime->setText(Q(FormatDateTime(kFmtJpDateTimeSec, now)));
    PGrowTime->setText(Q(RoomGrowthText(stores_.RoomEst[i], DateOf(now))));
  } else {
    PNowTime->setText(Q(HeaderTimeText(info.LastDate)));
    PGrowTime->setText(Q(GrowthDaysText(info.StartDate, info.LastDate)));
  }
  PSunrise->setText(Q(FormatDateTime(kFmtClock, info.Sunrise)));
  PSunset->setText(Q(FormatDateTime(kFmtClock, info.Sunset)));
  // Tells the active view the selected room on every tick.
  if (TItemBaseForm* view = ActiveView()) view->SetRoomSlot(i);
}

void TUIMain::AddStatusNotice(const QString& objectName, std::function<QString()> text) {
  auto* panel = new QLabel(statusBar());
  panel->setObjectName(objectName);
  panel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  panel->setVisible(false);
  statusBar()->addWidget(panel);
  notices_.emplace_back(panel, std::move(text));
}

// Each notice is asked for its text. An empty answer, or no function, hides its panel.
void TUIMain::UpdateStatusBar() {
  for (auto& [panel, text] : notices_) {
    const QString t = text ? text() : QString();
    panel->setText(t);
    panel->setVisible(!t.isEmpty());
  }
  // A history-only instance, or one with no status source, leaves the seven panels untouched.
  if (env_.HistoryOnly || !status_) return;
  const auto texts = StatusBarTexts(*status_, stores_.RoomEst);
  for (size_t i = 0; i < texts.size(); ++i) {
    // A panel whose text comes back empty keeps what it showed before.
    if (texts[i]) StsBar[i]->setText(Q(*texts[i]));
  }
}

// Entry 0 is the file slot, and entries 1 to kRoomSlots-1 are rooms. Before any entry exists, the
// first room (index 1) is selected.
void TUIMain::BuildRoomList() {
  try {
    QStringList entries;
    entries << Q(FileEntryText(fileName_.toStdString()));
    for (int slot = 1; slot < kRoomSlots; ++slot) {
      entries << Q(RoomEntryText(slot, stores_.RoomEst[slot]));
    }
    const int selected = CBRoom->currentIndex() < 0 ? 1 : CBRoom->currentIndex();
    // Blocks CBRoom's signals while it is emptied and refilled, so no passing index change reaches
    // its listeners.
    const QSignalBlocker block(CBRoom);
    CBRoom->clear();
    CBRoom->addItems(entries);
    CBRoom->setCurrentIndex(selected);
  } catch (...) {
    WriteSystemLog(env_, "Main: CBRoom 部屋リスト生成異常");
  }
}

// Runs once a second. rememberedDate_ starts at 0, so the first tick always computes the sun
// times, and later ticks recompute them only when the date changes.
void TUIMain::MainTimerTimer() {
  UpdateHeader();
  UpdateStatusBar();
  const TDateTime today = env_.Today();
  if (today != rememberedDate_) UpdateSunTimes(env_, stores_);
  rememberedDate_ = today;
}

// A shift-click shows the data form. A plain click shows the version through the about form.
// Either does nothing when its form is unset.
void TUIMain::OnLogoClick(bool shift) {
  if (shift) {
    if (dataForm_) {
      dataForm_->show();
      dataForm_->raise();
    }
    return;
  }
  if (about_)
    about_->ShowMessageOnly(QStringLiteral("Version ") + QString::fromLatin1(kVersionText));
}

// A history-only instance records nothing, so it closes without asking.
bool TUIMain::FormCloseQuery() {
  if (env_.HistoryOnly) return true;
  QString question = QStringLiteral(
      "終了するとモニタリングや計測記録が停止します。\n"
      "UECS-VELKを終了してよろしいですか？");
  // Lines the files could not take wait in memory and, where it can be written, in the spill
  // file the next start takes over: one more try, then the grower is told.
  if (!FlushPendingWrites(env_, stores_.Pending)) {
    // Lines count as kept only when a spill path exists and writing to it has not failed.
    // Otherwise the question warns that they will be lost.
    const bool kept = !stores_.Pending.SpillPath.empty() && !stores_.Pending.SpillFailing;
    question +=
        (kept ? QStringLiteral("\n\nディスクに書き込めていない記録が%1行あります。"
                               "次の起動時に書き込みます（PCを再起動するとこの記録は失われます）。")
              : QStringLiteral("\n\nディスクに書き込めていない記録が%1行あります。"
                               "終了するとこの記録は失われます。"))
            .arg(stores_.Pending.Lines.size());
  }
  QMessageBox box(QMessageBox::Question, windowTitle(), question,
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("CloseQuery"));
  // Cancel is the default, so pressing Enter does not stop the recording.
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

// closed_ makes repeated calls, whether from a stop signal and then the window close or from two
// closes, stop the recorder and close the views only once.
void TUIMain::CloseWithoutQuestion() {
  if (closed_) return;
  closed_ = true;
  StopRecorder(env_, stores_.Pending);
  for (TItemBaseForm* view : views_) {
    if (view != nullptr) view->FormClose();
  }
}

void TUIMain::closeEvent(QCloseEvent* event) {
  // Once CloseWithoutQuestion has run, any later close is accepted without the question.
  if (closed_ || FormCloseQuery()) {
    CloseWithoutQuestion();
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace velk
