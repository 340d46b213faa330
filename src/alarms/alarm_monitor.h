// SPDX-License-Identifier: MIT
// The alarms of a monitoring run: evaluates the rules once a second over the live values, and
// shows what they raise in the red band of the main window, in the tray icon and by a beep
// every 10 s until acknowledged; writes events and log lines, and hands messages to the
// notifier.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/alarm_settings.h"
#include "base/app_env.h"
#include "store/stores.h"

namespace velk {

class TNotifier;

// The red band: one line per active alarm, and the acknowledge button; below them what keeps
// the notices from going out (shown, on orange, also when no alarm stands).
class TAlarmBand : public QFrame {
  Q_OBJECT
 public:
  explicit TAlarmBand(QWidget* parent = nullptr);
  void SetLines(const std::vector<std::string>& lines, bool unacknowledged);
  void SetTrouble(const QString& text);

  QLabel* LAlarm;
  QLabel* LTrouble;
  QPushButton* BBAck;

 private:
  void Show();
  bool alarms_ = false;
};

class TAlarmMonitor : public QObject {
  Q_OBJECT
 public:
  TAlarmMonitor(const TAppEnv& env, TStores& stores, const TLiveValueTable& table,
                QObject* parent = nullptr);
  ~TAlarmMonitor() override;

  TAlarmSettings& Settings() { return settings_; }
  const TAlarmState& State() const { return *state_; }
  // Reads [alarm] of every room file and [notify] of the site file.
  void LoadSettings();
  // How an event reaches the room's event list (AddEvent).
  void SetEventSink(std::function<void(int, const TEventBase&)> sink) {
    addEvent_ = std::move(sink);
  }
  // The notifier gets every raise and clear; what keeps failing there shows in the band.
  void SetNotifier(TNotifier* notifier);
  // Where the raised alarms are kept across a restart; read at once. A restart goes on with an
  // alarm that still stands instead of sending it again.
  void SetStateFile(const std::string& path);

  // The once-a-second evaluation and what follows from its changes.
  void Evaluate();
  // "確認": stops the beep; the band stays until the alarms clear.
  void Acknowledge();
  // The lines of the band (for every reader of the active alarms): the system's own troubles
  // first, then the alarms.
  std::vector<std::string> Lines() const;
  // Troubles of the system itself (a full disk) shown above the alarms until they are set empty.
  void SetSystemLines(std::vector<std::string> lines);
  // The lines of one room's active alarms (for the web page).
  std::vector<std::string> RoomLines(int slot) const;
  // Redraws band and tray and starts or stops the beep (also after the settings changed).
  void Refresh();

  TAlarmBand* Band() const { return band_; }
  QSystemTrayIcon* Tray() const { return tray_.get(); }
  bool TrayRed() const { return trayRed_; }
  bool Beeping() const { return beep_.isActive(); }
  int BeepCount() const { return beeps_; }

 signals:
  void Changed();

 private:
  void Beep();
  void SaveState();

  const TAppEnv& env_;
  TStores& stores_;
  const TLiveValueTable& table_;
  TAlarmSettings settings_;
  std::unique_ptr<TAlarmState> state_;
  std::function<void(int, const TEventBase&)> addEvent_;
  std::vector<std::string> systemLines_;
  TNotifier* notifier_ = nullptr;
  std::string stateFile_;
  bool stateUnsaved_ = false;  // the file holds an older state than the alarms
  // Owned by the window it is placed in, which may go first; deleted here while it has none.
  QPointer<TAlarmBand> band_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  QIcon normalIcon_;
  QIcon alarmIcon_;
  bool trayRed_ = false;
  QTimer beep_;
  int beeps_ = 0;
};

}  // namespace velk
