// SPDX-License-Identifier: MIT
// The dialog "警報設定": per room the alarm switch and limits of the ten items, the delay and the
// lost-reception switch; the mail and webhook channels and the beep, each with a test send.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "alarms/alarm_settings.h"
#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

class TAlarmMonitor;
class TNotifier;

class TAlarmForm : public QDialog {
  Q_OBJECT
 public:
  TAlarmForm(const TAppEnv& env, TStores& stores, TAlarmMonitor& monitor, TNotifier* notifier,
             QWidget* parent = nullptr);

  // Fills the controls from the settings in use (called each time the dialog opens).
  void LoadControls();
  // Takes every control; a field that does not read as a number gives the number warning and
  // nothing changes. On success the settings are in use and written to the files.
  bool BBOkClick();

  QComboBox* CBRoom;
  QTableWidget* SGAlarm;  // columns: 項目, 警報, 下限, 上限, 単位
  QLineEdit* EDelay;
  QCheckBox* CBLost;
  QLineEdit* EMailUrl;
  QLineEdit* EMailUser;
  QLineEdit* EMailPassword;
  QLineEdit* EMailFrom;
  QLineEdit* EMailTo;
  QPushButton* BBTestMail;
  QLabel* LMailResult;
  QLineEdit* EWebhook;
  QPushButton* BBTestWebhook;
  QLabel* LWebhookResult;
  QCheckBox* CBBeep;
  QPushButton* BBTestBeep;
  QLabel* LBeepResult;
  QLineEdit* EReminder;
  QPushButton* BBOk;
  QPushButton* BBCancel;

 private:
  // The shown room's controls into the working copy; false (and the warning) for a bad number.
  bool TakeRoom(int slot);
  void ShowRoom(int slot);
  TNotifyEst ChannelsFromControls() const;
  void NumberWarning();

  const TAppEnv& env_;
  TStores& stores_;
  TAlarmMonitor& monitor_;
  TNotifier* notifier_;
  TAlarmEst work_[kRoomSlots];
  double lower_[kRoomSlots][kItemCount] = {};
  double upper_[kRoomSlots][kItemCount] = {};
  int shown_ = 1;
};

}  // namespace velk
