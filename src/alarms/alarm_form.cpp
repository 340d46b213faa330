// SPDX-License-Identifier: MIT
#include "alarms/alarm_form.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>

#include "alarms/alarm_monitor.h"
#include "alarms/notifier.h"
#include "base/number_format.h"

namespace velk {
namespace {

const char kNumberWarning[] = "数字以外の文字が含まれます";

enum TColumn { kColName = 0, kColUse = 1, kColLower = 2, kColUpper = 3, kColUnit = 4 };

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  return e;
}

QTableWidgetItem* ReadOnly(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

TAlarmForm::TAlarmForm(const TAppEnv& env, TStores& stores, TAlarmMonitor& monitor,
                       TNotifier* notifier, QWidget* parent)
    : QDialog(parent), env_(env), stores_(stores), monitor_(monitor), notifier_(notifier) {
  setObjectName(QStringLiteral("AlarmForm"));
  setWindowTitle(QStringLiteral("警報設定"));
  auto* layout = new QVBoxLayout(this);

  auto* rooms = new QGroupBox(QStringLiteral("棟ごとの警報"), this);
  auto* roomLayout = new QVBoxLayout(rooms);
  CBRoom = new QComboBox(rooms);
  CBRoom->setObjectName(QStringLiteral("CBRoom"));
  roomLayout->addWidget(CBRoom);
  SGAlarm = new QTableWidget(kItemCount, 5, rooms);
  SGAlarm->setObjectName(QStringLiteral("SGAlarm"));
  SGAlarm->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("警報"),
                                      QStringLiteral("下限"), QStringLiteral("上限"),
                                      QStringLiteral("単位")});
  SGAlarm->verticalHeader()->hide();
  QHeaderView* header = SGAlarm->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Stretch);
  header->setSectionResizeMode(kColUse, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kColUnit, QHeaderView::ResizeToContents);
  SGAlarm->setMinimumHeight(330);
  roomLayout->addWidget(SGAlarm);
  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(new QLabel(QStringLiteral("遅延"), rooms));
  EDelay = Edit(rooms, "EDelay");
  EDelay->setMaximumWidth(80);
  delayRow->addWidget(EDelay);
  delayRow->addWidget(
      new QLabel(QStringLiteral("分 (1〜1440: この時間続いたら警報・解除)"), rooms));
  delayRow->addStretch(1);
  CBLost = new QCheckBox(QStringLiteral("受信途絶で警報"), rooms);
  CBLost->setObjectName(QStringLiteral("CBLost"));
  delayRow->addWidget(CBLost);
  roomLayout->addLayout(delayRow);
  layout->addWidget(rooms);

  auto* mail = new QGroupBox(QStringLiteral("メール"), this);
  auto* mailForm = new QFormLayout(mail);
  EMailUrl = Edit(mail, "EMailUrl");
  EMailUrl->setPlaceholderText(QStringLiteral("smtp://smtp.example.jp:587 または smtps://…:465"));
  EMailUser = Edit(mail, "EMailUser");
  EMailPassword = Edit(mail, "EMailPassword");
  EMailPassword->setEchoMode(QLineEdit::Password);
  EMailFrom = Edit(mail, "EMailFrom");
  EMailTo = Edit(mail, "EMailTo");
  EMailTo->setPlaceholderText(QStringLiteral("宛先 (複数は , で区切る)"));
  mailForm->addRow(QStringLiteral("サーバー"), EMailUrl);
  mailForm->addRow(QStringLiteral("ユーザー"), EMailUser);
  mailForm->addRow(QStringLiteral("パスワード"), EMailPassword);
  mailForm->addRow(QStringLiteral("差出人"), EMailFrom);
  mailForm->addRow(QStringLiteral("宛先"), EMailTo);
  auto* mailTest = new QHBoxLayout;
  BBTestMail = new QPushButton(QStringLiteral("テスト送信"), mail);
  BBTestMail->setObjectName(QStringLiteral("BBTestMail"));
  LMailResult = new QLabel(mail);
  LMailResult->setObjectName(QStringLiteral("LMailResult"));
  mailTest->addWidget(BBTestMail);
  mailTest->addWidget(LMailResult, 1);
  mailForm->addRow(mailTest);
  layout->addWidget(mail);

  auto* other = new QGroupBox(QStringLiteral("Webhook・ブザー"), this);
  auto* otherForm = new QFormLayout(other);
  EWebhook = Edit(other, "EWebhook");
  EWebhook->setPlaceholderText(QStringLiteral("https://…"));
  auto* hookRow = new QHBoxLayout;
  hookRow->addWidget(EWebhook, 1);
  BBTestWebhook = new QPushButton(QStringLiteral("テスト送信"), other);
  BBTestWebhook->setObjectName(QStringLiteral("BBTestWebhook"));
  hookRow->addWidget(BBTestWebhook);
  otherForm->addRow(QStringLiteral("Webhook URL"), hookRow);
  LWebhookResult = new QLabel(other);
  LWebhookResult->setObjectName(QStringLiteral("LWebhookResult"));
  otherForm->addRow(QString(), LWebhookResult);
  auto* beepRow = new QHBoxLayout;
  CBBeep = new QCheckBox(QStringLiteral("確認するまで10秒ごとに鳴らす"), other);
  CBBeep->setObjectName(QStringLiteral("CBBeep"));
  beepRow->addWidget(CBBeep);
  BBTestBeep = new QPushButton(QStringLiteral("テスト送信"), other);
  BBTestBeep->setObjectName(QStringLiteral("BBTestBeep"));
  beepRow->addWidget(BBTestBeep);
  LBeepResult = new QLabel(other);
  LBeepResult->setObjectName(QStringLiteral("LBeepResult"));
  beepRow->addWidget(LBeepResult, 1);
  otherForm->addRow(QStringLiteral("ブザー"), beepRow);
  EReminder = Edit(other, "EReminder");
  EReminder->setMaximumWidth(80);
  auto* reminderRow = new QHBoxLayout;
  reminderRow->addWidget(EReminder);
  reminderRow->addWidget(new QLabel(QStringLiteral("時間後に再通知 (0: しない)"), other), 1);
  otherForm->addRow(QStringLiteral("再通知"), reminderRow);
  layout->addWidget(other);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BBOk = new QPushButton(QStringLiteral("OK"), this);
  BBOk->setObjectName(QStringLiteral("BBOk"));
  BBOk->setDefault(true);
  BBCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  BBCancel->setObjectName(QStringLiteral("BBCancel"));
  buttons->addWidget(BBOk);
  buttons->addWidget(BBCancel);
  layout->addLayout(buttons);

  connect(BBOk, &QPushButton::clicked, this, [this] {
    if (BBOkClick()) accept();
  });
  connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(CBRoom, &QComboBox::currentIndexChanged, this, [this](int index) {
    const int slot = index + 1;
    if (slot == shown_) return;
    if (!TakeRoom(shown_)) {
      const QSignalBlocker block(CBRoom);
      CBRoom->setCurrentIndex(shown_ - 1);
      return;
    }
    ShowRoom(slot);
  });
  connect(BBTestMail, &QPushButton::clicked, this, [this] {
    LMailResult->setText(QStringLiteral("送信中…"));
    if (notifier_) notifier_->TestMail(ChannelsFromControls());
  });
  connect(BBTestWebhook, &QPushButton::clicked, this, [this] {
    LWebhookResult->setText(QStringLiteral("送信中…"));
    if (notifier_) notifier_->TestWebhook(ChannelsFromControls());
  });
  connect(BBTestBeep, &QPushButton::clicked, this, [this] {
    QApplication::beep();
    LBeepResult->setText(QStringLiteral("鳴らしました"));
  });
  if (notifier_) {
    connect(notifier_, &TNotifier::TestDone, this,
            [this](TNotifyChannel channel, bool ok, const QString& text) {
              QLabel* label = channel == TNotifyChannel::Mail ? LMailResult : LWebhookResult;
              label->setText((ok ? QStringLiteral("成功: ") : QStringLiteral("失敗: ")) + text);
            });
  }
  resize(640, 820);
}

void TAlarmForm::LoadControls() {
  const TAlarmSettings& s = monitor_.Settings();
  for (int n = 0; n < kRoomSlots; ++n) {
    work_[n] = s.Room[n];
    for (int i = 0; i < kItemCount; ++i) {
      lower_[n][i] = stores_.RoomEst[n].Data[i].LowerLimit;
      upper_[n][i] = stores_.RoomEst[n].Data[i].UpperLimit;
    }
  }
  {
    const QSignalBlocker block(CBRoom);
    const int keep = CBRoom->currentIndex() < 0 ? 0 : CBRoom->currentIndex();
    CBRoom->clear();
    for (int n = 1; n < kRoomSlots; ++n) {
      CBRoom->addItem(QStringLiteral("%1号棟 %2").arg(n).arg(Q(stores_.RoomEst[n].Name)));
    }
    CBRoom->setCurrentIndex(keep);
  }
  ShowRoom(CBRoom->currentIndex() + 1);
  const TNotifyEst& c = s.Notify;
  EMailUrl->setText(Q(c.MailUrl));
  EMailUser->setText(Q(c.MailUser));
  EMailPassword->setText(Q(c.MailPassword));
  EMailFrom->setText(Q(c.MailFrom));
  EMailTo->setText(Q(c.MailTo));
  EWebhook->setText(Q(c.Webhook));
  CBBeep->setChecked(c.Beep != 0);
  EReminder->setText(QString::number(c.ReminderHours));
  LMailResult->clear();
  LWebhookResult->clear();
  LBeepResult->clear();
}

void TAlarmForm::ShowRoom(int slot) {
  shown_ = slot;
  const TRoomEst& room = stores_.RoomEst[slot];
  for (int i = 0; i < kItemCount; ++i) {
    const TDataEst& d = room.Data[i];
    SGAlarm->setItem(i, kColName, ReadOnly(Q(d.Name)));
    auto* use = new QTableWidgetItem;
    use->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    use->setCheckState(work_[slot].Use[i] ? Qt::Checked : Qt::Unchecked);
    SGAlarm->setItem(i, kColUse, use);
    // The shortest exact form, so that opening and closing the dialog changes no limit.
    SGAlarm->setItem(i, kColLower, new QTableWidgetItem(Q(FormatFloat(lower_[slot][i]))));
    SGAlarm->setItem(i, kColUpper, new QTableWidgetItem(Q(FormatFloat(upper_[slot][i]))));
    SGAlarm->setItem(i, kColUnit,
                     ReadOnly(QStringLiteral("%1 (小数%2桁)").arg(Q(d.Unit)).arg(d.Dec)));
  }
  EDelay->setText(QString::number(work_[slot].Delay));
  CBLost->setChecked(work_[slot].Lost != 0);
}

void TAlarmForm::NumberWarning() {
  QMessageBox::warning(this, windowTitle(), QString::fromUtf8(kNumberWarning));
}

bool TAlarmForm::TakeRoom(int slot) {
  double lower[kItemCount];
  double upper[kItemCount];
  for (int i = 0; i < kItemCount; ++i) {
    const QTableWidgetItem* lo = SGAlarm->item(i, kColLower);
    const QTableWidgetItem* up = SGAlarm->item(i, kColUpper);
    if (!lo || !up || !TryParseFloat(lo->text().trimmed().toStdString(), lower[i]) ||
        !TryParseFloat(up->text().trimmed().toStdString(), upper[i])) {
      NumberWarning();
      return false;
    }
  }
  int32_t delay = 0;
  if (!TryParseInt(EDelay->text().trimmed().toStdString(), delay)) {
    NumberWarning();
    return false;
  }
  for (int i = 0; i < kItemCount; ++i) {
    lower_[slot][i] = lower[i];
    upper_[slot][i] = upper[i];
    work_[slot].Use[i] = SGAlarm->item(i, kColUse)->checkState() == Qt::Checked ? 1 : 0;
  }
  work_[slot].Delay = ClampAlarmDelay(delay);
  work_[slot].Lost = CBLost->isChecked() ? 1 : 0;
  return true;
}

TNotifyEst TAlarmForm::ChannelsFromControls() const {
  TNotifyEst c = monitor_.Settings().Notify;
  c.MailUrl = EMailUrl->text().trimmed().toStdString();
  c.MailUser = EMailUser->text().trimmed().toStdString();
  c.MailPassword = EMailPassword->text().toStdString();
  c.MailFrom = EMailFrom->text().trimmed().toStdString();
  c.MailTo = EMailTo->text().trimmed().toStdString();
  c.Webhook = EWebhook->text().trimmed().toStdString();
  c.Beep = CBBeep->isChecked() ? 1 : 0;
  return c;
}

bool TAlarmForm::BBOkClick() {
  if (!TakeRoom(shown_)) return false;
  int32_t hours = 0;
  if (!TryParseInt(EReminder->text().trimmed().toStdString(), hours)) {
    NumberWarning();
    return false;
  }
  TNotifyEst channels = ChannelsFromControls();
  channels.ReminderHours = hours < 0 ? 0 : (hours > kReminderHoursMax ? kReminderHoursMax : hours);
  TAlarmSettings& s = monitor_.Settings();
  for (int n = 1; n < kRoomSlots; ++n) {
    s.Room[n] = work_[n];
    for (int i = 0; i < kItemCount; ++i) {
      stores_.RoomEst[n].Data[i].LowerLimit = lower_[n][i];
      stores_.RoomEst[n].Data[i].UpperLimit = upper_[n][i];
    }
    WriteAlarmEst(env_, n, s.Room[n]);
    WriteItemLimits(env_, n, stores_.RoomEst[n]);
  }
  s.Notify = channels;
  WriteNotifyEst(env_, s.Notify);
  monitor_.Refresh();
  return true;
}

}  // namespace velk
