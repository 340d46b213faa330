// SPDX-License-Identifier: MIT
#include "alarms/alarm_monitor.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "alarms/alarm_notice.h"
#include "alarms/notifier.h"
#include "base/file_io.h"
#include "store/system_log.h"

namespace velk {
namespace {

// Every 10 s the timer calls Beep. Refresh starts it only while an unacknowledged alarm stands and
// the beep setting is on, and stops it otherwise.
constexpr int kBeepIntervalMs = 10000;

// Draws a filled 32 × 32 circle with a black rim on a transparent pixmap. The tray uses it green
// for the normal state and red for the alarm state.
QIcon RoundIcon(const QColor& colour) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(QPen(Qt::black, 2));
  p.drawEllipse(3, 3, 26, 26);
  return QIcon(pm);
}

// Joins the lines with LF so that one label shows them one per line; an empty vector gives an
// empty text.
QString Join(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& l : lines) out << QString::fromStdString(l);
  return out.join(QLatin1Char('\n'));
}

}  // namespace

// The band is built red and hidden. Show later picks red or orange and makes it visible only when
// alarms or a trouble text stand.
TAlarmBand::TAlarmBand(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("PAlarm"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(220, 0, 0));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  // A Japanese face first, as the grid has: a Latin face would draw "℃" as "°C".
  QFont face = font();
  face.setFamilies({QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("IPAGothic"), QStringLiteral("TakaoGothic"),
                    QStringLiteral("VL Gothic")});
  setFont(face);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 4, 12, 4);
  LAlarm = new QLabel(this);
  LAlarm->setObjectName(QStringLiteral("LAlarm"));
  QFont f = LAlarm->font();
  f.setPixelSize(19);
  f.setBold(true);
  LAlarm->setFont(f);
  LTrouble = new QLabel(this);
  LTrouble->setObjectName(QStringLiteral("LNotifyTrouble"));
  LTrouble->setWordWrap(true);
  LTrouble->hide();
  auto* texts = new QVBoxLayout;
  texts->addWidget(LAlarm);
  texts->addWidget(LTrouble);
  layout->addLayout(texts, 1);
  BBAck = new QPushButton(QStringLiteral("確認"), this);
  BBAck->setObjectName(QStringLiteral("BBAlarmAck"));
  BBAck->setMinimumSize(95, 37);
  layout->addWidget(BBAck, 0, Qt::AlignTop);
  // Stays hidden until the first SetLines or SetTrouble calls Show.
  hide();
}

// `unacknowledged` only enables the button. alarms_ keeps whether any line stands, so that Show
// can tell an empty list with a trouble text (orange) from real alarms (red).
void TAlarmBand::SetLines(const std::vector<std::string>& lines, bool unacknowledged) {
  LAlarm->setText(Join(lines));
  BBAck->setEnabled(unacknowledged);
  alarms_ = !lines.empty();
  Show();
}

void TAlarmBand::SetTrouble(const QString& text) {
  LTrouble->setText(text);
  Show();
}

// Both parts are recomputed on every call. With lines, the band is red with the button; with only
// a trouble text, it is orange without the button; with neither, it hides.
void TAlarmBand::Show() {
  const bool trouble = !LTrouble->text().isEmpty();
  LAlarm->setVisible(alarms_);
  BBAck->setVisible(alarms_);
  LTrouble->setVisible(trouble);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, alarms_ ? QColor(220, 0, 0) : QColor(235, 120, 0));
  setPalette(pal);
  setVisible(alarms_ || trouble);
}

TAlarmMonitor::TAlarmMonitor(const TAppEnv& env, TStores& stores, const TLiveValueTable& table,
                             QObject* parent)
    : QObject(parent),
      env_(env),
      stores_(stores),
      table_(table),
      state_(std::make_unique<TAlarmState>()),
      band_(new TAlarmBand),
      normalIcon_(RoundIcon(QColor(80, 180, 80))),
      alarmIcon_(RoundIcon(QColor(230, 0, 0))) {
  // Every cell starts zeroed; SetStateFile later lays the restored raised alarms on top of this.
  ClearAlarmState(*state_);
  connect(band_->BBAck, &QPushButton::clicked, this, &TAlarmMonitor::Acknowledge);
  // The icon exists even in history-only mode so that Refresh can always set it. It is shown only
  // with a system tray and not HistoryOnly, and the balloons check isVisible.
  tray_ = std::make_unique<QSystemTrayIcon>(normalIcon_);
  tray_->setToolTip(QStringLiteral("UECS-VELK"));
  if (!env_.HistoryOnly && QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
  beep_.setInterval(kBeepIntervalMs);
  connect(&beep_, &QTimer::timeout, this, &TAlarmMonitor::Beep);
}

TAlarmMonitor::~TAlarmMonitor() {
  // band_ is a QPointer, so it reads null if its parent window already deleted it. It is deleted
  // here only when it never got a parent.
  if (band_ && !band_->parent()) delete band_;
}

void TAlarmMonitor::SetNotifier(TNotifier* notifier) {
  notifier_ = notifier;
  if (!notifier_) return;
  // Runs on every TroubleChanged. An empty text clears the band's trouble line without a balloon.
  connect(notifier_, &TNotifier::TroubleChanged, this, [this](const QString& text) {
    if (band_) band_->SetTrouble(text);
    if (!text.isEmpty() && tray_->isVisible()) {
      tray_->showMessage(QStringLiteral("通知"), text, QSystemTrayIcon::Warning, 15000);
    }
  });
}

void TAlarmMonitor::SetStateFile(const std::string& path) {
  stateFile_ = path;
  std::string text;
  // A missing or unreadable file leaves the zeroed state. Band and tray are redrawn only when at
  // least one line was restored.
  if (!FileExists(path) || !ReadWholeFile(path, text)) return;
  if (RestoreRaisedAlarms(*state_, text) > 0) Refresh();
}

// stateUnsaved_ keeps the log to one line per failing run: the first failure logs, later retries
// stay silent, and the first success after them logs once.
void TAlarmMonitor::SaveState() {
  if (stateFile_.empty()) return;
  QDir().mkpath(QFileInfo(QString::fromStdString(stateFile_)).absolutePath());
  if (env_.ReplaceFile(stateFile_, SaveRaisedAlarms(*state_))) {
    if (stateUnsaved_) WriteSystemLog(env_, "Alarm: 警報の状態を書きました: " + stateFile_);
    stateUnsaved_ = false;
    return;
  }
  // Tried again every second until the folder takes it, so that a restart finds the truth.
  if (!stateUnsaved_) WriteSystemLog(env_, "Alarm: 警報の状態の書込失敗: " + stateFile_);
  stateUnsaved_ = true;
}

void TAlarmMonitor::LoadSettings() {
  ReadAllAlarmEst(env_, settings_);
}

std::vector<std::string> TAlarmMonitor::Lines() const {
  std::vector<std::string> lines = systemLines_;
  for (std::string& line : ActiveAlarmLines(*state_, stores_.RoomEst)) {
    lines.push_back(std::move(line));
  }
  return lines;
}

void TAlarmMonitor::SetSystemLines(std::vector<std::string> lines) {
  if (lines == systemLines_) return;
  systemLines_ = std::move(lines);
  Refresh();
}

std::vector<std::string> TAlarmMonitor::RoomLines(int slot) const {
  std::vector<std::string> lines;
  AppendRoomAlarmLines(*state_, stores_.RoomEst, slot, lines);
  return lines;
}

void TAlarmMonitor::Evaluate() {
  if (env_.HistoryOnly) return;
  EvaluateAlarms(*state_, table_, stores_.RoomEst, settings_.Room, env_.Now(),
                 settings_.Notify.ReminderHours);
  // Ticks without changes retry a failed write, which gives the once-a-second retry.
  if (state_->ChangeCount == 0 && stateUnsaved_) SaveState();
  if (state_->ChangeCount == 0) {
    // The band follows the newest values of the alarms that stand.
    if (band_ && (CountRaisedAlarms(*state_) > 0 || !systemLines_.empty())) {
      band_->SetLines(Lines(), HasUnacknowledgedAlarm(*state_));
    }
    return;
  }
  QString bubble;
  // Local offset in minutes for the notices' times; for example, +09:00 gives 540.
  const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
  for (int i = 0; i < state_->ChangeCount; ++i) {
    const TAlarmChange& c = state_->Changes[i];
    const TRoomEst& room = stores_.RoomEst[c.Slot];
    const std::string text = FormatAlarmEvent(c, room);
    // Reminders skip the log and the event list and only reach the notifier.
    if (c.Kind != kAlarmReminder) {
      // Every change reaches the log; the event list gets at most one raise and one clear per
      // alarm and hour, so a flapping sensor cannot push the grower's memos out.
      WriteSystemLog(env_, "Alarm: " + std::to_string(c.Slot) + "号棟 " + text);
      if (c.Event && addEvent_) {
        TEventBase e;
        e.Date = c.Time;
        e.Text = text;
        addEvent_(c.Slot, e);
      }
    }
    // Only raises go into the tray balloon, one line each.
    if (c.Kind == kAlarmRaised) {
      if (!bubble.isEmpty()) bubble += QLatin1Char('\n');
      bubble += QString::fromStdString(
          FormatAlarmLine(state_->Cell[c.Slot][c.Item], c.Slot, c.Item, room));
    }
    // Every raise and clear is sent, whatever the cap of the event list: the newest message a
    // channel delivered always tells the alarm's state. The delay damps a flapping sensor.
    if (notifier_) {
      // Rec[0] of the room's data serves as the live record whose items end the mail body.
      notifier_->Post(MakeAlarmNotice(c, room, stores_.Dat(c.Slot).Rec[0], offset));
    }
  }
  if (!bubble.isEmpty() && tray_->isVisible()) {
    tray_->showMessage(QStringLiteral("警報"), bubble, QSystemTrayIcon::Critical, 15000);
  }
  // The state file is written after every tick with changes, before the redraw.
  SaveState();
  Refresh();
  // One beep at once for a new unacknowledged raise; the timer started by Refresh gives the next
  // ones from 10 s on.
  if (!bubble.isEmpty() && settings_.Notify.Beep && HasUnacknowledgedAlarm(*state_)) Beep();
}

void TAlarmMonitor::Acknowledge() {
  // The file is written only if some alarm turned acknowledged. Refresh then stops the beep, since
  // none is left unacknowledged.
  if (AcknowledgeAlarms(*state_)) SaveState();
  Refresh();
}

void TAlarmMonitor::Refresh() {
  const std::vector<std::string> lines = Lines();
  const bool unacknowledged = HasUnacknowledgedAlarm(*state_);
  if (band_) band_->SetLines(lines, unacknowledged);
  // The tray turns red for any line, system lines included, and the tooltip counts all lines.
  trayRed_ = !lines.empty();
  tray_->setIcon(trayRed_ ? alarmIcon_ : normalIcon_);
  tray_->setToolTip(trayRed_ ? QStringLiteral("UECS-VELK 警報 %1件").arg(lines.size())
                             : QStringLiteral("UECS-VELK"));
  if (unacknowledged && settings_.Notify.Beep) {
    // A running timer is not restarted, so repeated Refresh calls keep the 10 s rhythm.
    if (!beep_.isActive()) beep_.start();
  } else {
    beep_.stop();
  }
  emit Changed();
}

void TAlarmMonitor::Beep() {
  // Counts the beeps from the timer and the direct call in Evaluate alike.
  ++beeps_;
  QApplication::beep();
}

}  // namespace velk
