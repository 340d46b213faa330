// SPDX-License-Identifier: MIT
// The dialog "警報設定": per room the alarm switch and limits of the ten items, the delay and the
// lost-reception switch; the mail, LINE, ntfy and webhook channels, each with a test send and the
// choice of what it carries (alarms, daily report), and the beep. One tab each, so that it fits a
// 1366 x 768 screen; other parts add their own tabs (AddPage).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "alarms/alarm_settings.h"
#include "alarms/notify_queue.h"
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

  // Adds a tab after the channels. `load` runs whenever the dialog opens (LoadControls); `save`
  // runs on OK after the dialog's own checks and before anything is written: false keeps the
  // dialog open and writes nothing (it says why on screen itself).
  void AddPage(QWidget* page, const QString& title, std::function<void()> load = {},
               std::function<bool()> save = {});
  // The channels as the controls hold them now (for a page that sends by them).
  TNotifyEst ChannelsFromControls() const;

  QTabWidget* TCPages;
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
  QLineEdit* ELineToken;
  QLineEdit* ELineTo;
  QLineEdit* ELineUrl;
  QPushButton* BBTestLine;
  QLabel* LLineResult;
  QLineEdit* ENtfyUrl;
  QLineEdit* ENtfyToken;
  QPushButton* BBTestNtfy;
  QLabel* LNtfyResult;
  // What each channel carries, by TNotifyChannel: alarms, the daily report.
  QCheckBox* CBForAlarm[kNotifyChannelCount];
  QCheckBox* CBForReport[kNotifyChannelCount];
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
  void NumberWarning();
  void Warning(const QString& text);
  // The checks of the channel fields (of one channel, or of all); false after a warning naming
  // the first wrong one.
  bool CheckChannels(const TNotifyEst& est, std::optional<TNotifyChannel> only = std::nullopt);
  // Alarms switched on that can never fire; false after a warning naming the first.
  bool CheckRules();
  QLabel* ResultLabel(TNotifyChannel channel) const;

  struct TPageHooks {
    std::function<void()> Load;
    std::function<bool()> Save;
  };
  std::vector<TPageHooks> pages_;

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
